/*
 * Counts failed logins in two tables, one keyed by account and one by client address, each under
 * its own Policy, with one mutex guarding both tables and the known-device lists. `begin()` reads
 * both waits and, when neither blocks, counts the attempt as a failure at once;
 * `succeeded(account, address)` or `undone()` then take that count back through `Unfail`. A
 * success also records the address as a known device, and later attempts from it skip the
 * account's wait. The static helpers work on one table and run only inside the public methods,
 * which already hold the lock. Entries age out lazily: a key whose last failure is older than
 * `forgetAfter` counts as absent.
 */
#include "login_throttle.h"

#include <algorithm>
#include <cmath>

namespace service {

// A stale entry is erased as a side effect, so lookups also shrink the table; the result is never
// negative.
double LoginThrottle::WaitOf(Table& table, const std::string& key, const Policy& policy,
                             double now) {
  auto it = table.find(key);
  if (it == table.end()) return 0;
  if (now - it->second.last > policy.forgetAfter) {
    table.erase(it);
    return 0;
  }
  return std::max(0.0, it->second.blockedUntil - now);
}

void LoginThrottle::Fail(Table& table, const std::string& key, const Policy& policy, double now) {
  // Pruning runs before `table[key]` can insert a new key into a full table.
  if (table.size() >= kMaxKeys) Prune(table, policy, now);
  Entry& e = table[key];
  // A stale entry starts its count over instead of adding to old failures.
  if (e.failures > 0 && now - e.last > policy.forgetAfter) e = Entry{};
  e.failures += 1;
  e.last = now;
  // The last free failure already makes the next attempt wait.
  int over = e.failures - policy.freeFailures;
  if (over >= 0) {
    // For kAccount (5 free, 1 s, 60 s cap), failures 1 to 4 set no wait, the 5th waits 1 s, the
    // 6th 2 s, and the 11th gives 64 s, capped to 60. The exponent is held at 30 so the product
    // stays finite before the cap.
    double wait =
        std::min(policy.longestWait, policy.firstWait * std::ldexp(1.0, std::min(over, 30)));
    e.blockedUntil = now + wait;
  }
}

void LoginThrottle::Unfail(Table& table, const std::string& key, const Policy& policy) {
  auto it = table.find(key);
  if (it == table.end()) return;
  Entry& e = it->second;
  e.failures = std::max(0, e.failures - 1);
  if (e.failures == 0) {
    table.erase(it);
    return;
  }
  // The wait goes back to what the remaining failures give.
  const int over = e.failures - policy.freeFailures;
  if (over < 0) {
    e.blockedUntil = 0;
  } else {
    // This only ever lowers the wait, and it measures from the last failure. For kAddress, going
    // from 21 failures back to 20 gives over 0, so the wait ends at most 1 s after `last`.
    e.blockedUntil =
        std::min(e.blockedUntil,
                 e.last + std::min(policy.longestWait, policy.firstWait * std::ldexp(1.0, over)));
  }
}

void LoginThrottle::Prune(Table& table, const Policy& policy, double now) {
  for (auto it = table.begin(); it != table.end();) {
    bool stale = now - it->second.last > policy.forgetAfter;
    // Half the free failures rounds down: at most 2 failures for kAccount and 10 for kAddress, and
    // only when the key is not blocked.
    bool harmless =
        it->second.failures <= policy.freeFailures / 2 && it->second.blockedUntil <= now;
    it = stale || harmless ? table.erase(it) : std::next(it);
  }
  // Still full: the keys that would wait least go first.
  if (table.size() >= kMaxKeys) {
    for (auto it = table.begin(); it != table.end();) {
      // The second pass drops every key that is not blocked right now, whatever its count.
      it = it->second.blockedUntil <= now ? table.erase(it) : std::next(it);
    }
  }
}

double LoginThrottle::wait(const std::string& account, const std::string& address, double now) {
  std::lock_guard<std::mutex> lock(mutex_);
  // An empty account or address is not checked at all.
  double a = account.empty() ? 0 : WaitOf(accounts_, account, kAccount, now);
  double b = address.empty() ? 0 : WaitOf(addresses_, address, kAddress, now);
  return std::max(a, b);
}

void LoginThrottle::failed(const std::string& account, const std::string& address, double now) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!account.empty()) Fail(accounts_, account, kAccount, now);
  if (!address.empty()) Fail(addresses_, address, kAddress, now);
}

void LoginThrottle::succeeded(const std::string& account) {
  std::lock_guard<std::mutex> lock(mutex_);
  accounts_.erase(account);
}

// This is a linear search over at most kKnownDevices addresses. The caller holds the mutex.
bool LoginThrottle::known(const std::string& account, const std::string& address) const {
  auto it = devices_.find(account);
  return it != devices_.end() &&
         std::find(it->second.begin(), it->second.end(), address) != it->second.end();
}

double LoginThrottle::begin(const std::string& account, const std::string& address, double now) {
  std::lock_guard<std::mutex> lock(mutex_);
  const bool knownDevice = !account.empty() && !address.empty() && known(account, address);
  // A known device skips only the account's wait check. The attempt is still counted against the
  // account below.
  double a = account.empty() || knownDevice ? 0 : WaitOf(accounts_, account, kAccount, now);
  double b = address.empty() ? 0 : WaitOf(addresses_, address, kAddress, now);
  if (double w = std::max(a, b); w > 0) return w;
  if (!account.empty()) Fail(accounts_, account, kAccount, now);
  if (!address.empty()) Fail(addresses_, address, kAddress, now);
  return 0;
}

void LoginThrottle::succeeded(const std::string& account, const std::string& address) {
  std::lock_guard<std::mutex> lock(mutex_);
  accounts_.erase(account);
  if (address.empty()) return;
  Unfail(addresses_, address, kAddress);
  if (account.empty()) return;
  // When the map is full and this account is new, all devices of all accounts are forgotten. This
  // keeps memory bounded at the cost of every account's known devices.
  if (devices_.size() >= kMaxKeys && !devices_.count(account)) devices_.clear();
  auto& list = devices_[account];
  // Removing the address and appending it again moves it to the newest end, so the oldest address
  // is the one dropped past eight.
  list.erase(std::remove(list.begin(), list.end(), address), list.end());
  list.push_back(address);
  if (list.size() > kKnownDevices) list.erase(list.begin());
}

void LoginThrottle::undone(const std::string& account, const std::string& address) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!account.empty()) Unfail(accounts_, account, kAccount);
  if (!address.empty()) Unfail(addresses_, address, kAddress);
}

}  // namespace service
