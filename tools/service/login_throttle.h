#pragma once
// Slows down password guessing: failed logins are counted per account and per client address;
// past a few free failures each further failure makes the key wait, twice as long each time up to
// a ceiling. Waiting attempts are answered at once without looking at the password. Thread-safe.
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace service {

class LoginThrottle {
 public:
  struct Policy {
    int freeFailures;    // failures answered before the first wait
    double firstWait;    // seconds after the first failure past the free ones
    double longestWait;  // ceiling of the wait
    double forgetAfter;  // a key with no failure for this long starts over
  };
  // An account waits at most a minute: guessing stays slow, and nobody can keep its owner out
  // for long. An address (one guesser) waits up to a quarter of an hour.
  static constexpr Policy kAccount = {5, 1.0, 60.0, 60 * 60.0};
  static constexpr Policy kAddress = {20, 1.0, 15 * 60.0, 60 * 60.0};
  // Addresses remembered per account as its known devices.
  static constexpr size_t kKnownDevices = 8;

  // One login attempt, before its password is compared: the seconds the account or the address
  // must still wait (nothing is counted then), or 0 after counting the attempt as a failure, in
  // one step, so that concurrent guesses cannot all pass the check before any is counted. The
  // attempt ends with succeeded() or undone(). An address that logged in to the account before
  // (a known device) does not wait for the account's failures, only for its own.
  double begin(const std::string& account, const std::string& address, double now);
  // The attempt's password was right: the account's failures go, the address's count of this
  // attempt is taken back, and the address becomes a known device of the account.
  void succeeded(const std::string& account, const std::string& address);
  // The attempt could not be judged (a storage failure): its count is taken back.
  void undone(const std::string& account, const std::string& address);

  // Seconds until the account or the address may try again; 0 when it may try now.
  double wait(const std::string& account, const std::string& address, double now);
  void failed(const std::string& account, const std::string& address, double now);
  // A right password clears the account's failures (not the address's).
  void succeeded(const std::string& account);

 private:
  struct Entry {
    int failures = 0;
    double last = 0;
    double blockedUntil = 0;
  };
  using Table = std::unordered_map<std::string, Entry>;
  static double WaitOf(Table& table, const std::string& key, const Policy& policy, double now);
  static void Fail(Table& table, const std::string& key, const Policy& policy, double now);
  static void Unfail(Table& table, const std::string& key, const Policy& policy);
  // Keeps a table's memory bounded under a flood of distinct keys.
  static void Prune(Table& table, const Policy& policy, double now);
  bool known(const std::string& account, const std::string& address) const;

  static constexpr size_t kMaxKeys = 100000;
  std::mutex mutex_;
  Table accounts_, addresses_;
  // Per account, the addresses it logged in from, newest last.
  std::unordered_map<std::string, std::vector<std::string>> devices_;
};

}  // namespace service
