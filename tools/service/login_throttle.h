#pragma once
// Slows down password guessing: failed logins are counted per account and per client address;
// past a few free failures each further failure makes the key wait, twice as long each time up to
// a ceiling. Waiting attempts are answered at once without looking at the password. Thread-safe.
#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace service {

class LoginThrottle {
 public:
  struct Policy {
    int freeFailures;    // failures answered before the first wait
    double firstWait;    // seconds after the first failure past the free ones
    double longestWait;  // ceiling of the wait
    double forgetAfter;  // a key with no failure for this long starts over
  };
  static constexpr Policy kAccount = {5, 1.0, 15 * 60.0, 60 * 60.0};
  static constexpr Policy kAddress = {20, 1.0, 15 * 60.0, 60 * 60.0};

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
  // Keeps a table's memory bounded under a flood of distinct keys.
  static void Prune(Table& table, const Policy& policy, double now);

  static constexpr size_t kMaxKeys = 100000;
  std::mutex mutex_;
  Table accounts_, addresses_;
};

}  // namespace service
