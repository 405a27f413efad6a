#pragma once
// Throwaway TLS material for loopback servers in tests: a certificate authority and a server
// certificate it signs, as PEM files.
#include <string>
#include <vector>

namespace testing_support {

struct TestTLS {
  std::string caFile;    // the authority's certificate: what clients trust
  std::string certFile;  // the server's certificate, signed by the authority
  std::string keyFile;   // the server's private key
};

// Writes a fresh authority and a server certificate for `names` (DNS names, or IP addresses such as
// "127.0.0.1") into `dir` (created when missing), valid from a day ago for 30 days. Each call makes
// a different authority. Throws std::runtime_error when OpenSSL fails.
TestTLS MakeTestTLS(const std::string& dir,
                    const std::vector<std::string>& names = {"localhost", "127.0.0.1"});

}  // namespace testing_support
