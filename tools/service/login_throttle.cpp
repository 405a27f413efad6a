#include "login_throttle.h"

#include <algorithm>
#include <cmath>

namespace service {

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
  if (table.size() >= kMaxKeys) Prune(table, policy, now);
  Entry& e = table[key];
  if (e.failures > 0 && now - e.last > policy.forgetAfter) e = Entry{};
  e.failures += 1;
  e.last = now;
  // The last free failure already makes the next attempt wait.
  int over = e.failures - policy.freeFailures;
  if (over >= 0) {
    double wait =
        std::min(policy.longestWait, policy.firstWait * std::ldexp(1.0, std::min(over, 30)));
    e.blockedUntil = now + wait;
  }
}

void LoginThrottle::Prune(Table& table, const Policy& policy, double now) {
  for (auto it = table.begin(); it != table.end();) {
    bool stale = now - it->second.last > policy.forgetAfter;
    bool harmless =
        it->second.failures <= policy.freeFailures / 2 && it->second.blockedUntil <= now;
    it = stale || harmless ? table.erase(it) : std::next(it);
  }
  // Still full: the keys that would wait least go first.
  if (table.size() >= kMaxKeys) {
    for (auto it = table.begin(); it != table.end();) {
      it = it->second.blockedUntil <= now ? table.erase(it) : std::next(it);
    }
  }
}

double LoginThrottle::wait(const std::string& account, const std::string& address, double now) {
  std::lock_guard<std::mutex> lock(mutex_);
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

}  // namespace service
