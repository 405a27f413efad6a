/*
 * Serves a throwaway object store for tests on two loopback ports. An https listener accepts
 * path-style PUTs and checks each against one set of Signature Version 4 keys, and a plain http
 * listener serves the stored objects to requests whose Host is the bucket. Both handlers share one
 * Impl, which holds the objects by key and a log of every PUT behind one mutex, so tests on
 * another thread can read them through object() and puts(). install() points the URL layer at the
 * two ports and the store's CA, and the destructor stops and joins both listener threads.
 */
#include "support/object_store_server.h"

#include <httplib.h>

#include <algorithm>
#include <stdexcept>
#include <thread>

#include "Platform/base/crypto.h"
#include "Platform/foundation/transport.h"
#include "support/test_tls.h"

namespace testing_support {
namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(const std::string& s) {
  // Only spaces and tabs are trimmed, and an all-blank string becomes empty.
  auto b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
  return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

// Empty pieces are kept: "a;;b" gives three parts and "" gives one empty part, so a missing
// Credential yields a one-part scope that fails the size check.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    auto p = s.find(sep, start);
    out.push_back(s.substr(start, p == std::string::npos ? std::string::npos : p - start));
    if (p == std::string::npos) return out;
    start = p + 1;
  }
}

std::string AsText(const platform::Bytes& b) { return std::string(b.begin(), b.end()); }

// For example, "media.example.test:8080" gives "media.example.test". With no colon, find returns
// npos and the whole host is kept.
std::string HostWithoutPort(const std::string& host) { return host.substr(0, host.find(':')); }

// The Signature Version 4 check of a header-signed request; empty when it holds, else the
// store's error code.
std::string CheckSignature(const httplib::Request& req, const std::string& rawPath,
                           const ObjectStoreServer::Keys& keys) {
  const std::string auth = req.get_header_value("Authorization");
  const std::string scheme = "AWS4-HMAC-SHA256 ";
  if (auth.rfind(scheme, 0) != 0) return "AccessDenied";
  std::string credential, signedList, signature;
  // The header's comma-separated parts are read as name=value; parts without '=' and unknown names
  // are skipped.
  for (auto& part : Split(auth.substr(scheme.size()), ',')) {
    std::string p = Trim(part);
    auto eq = p.find('=');
    if (eq == std::string::npos) continue;
    std::string name = p.substr(0, eq), value = p.substr(eq + 1);
    if (name == "Credential") credential = value;
    if (name == "SignedHeaders") signedList = value;
    if (name == "Signature") signature = value;
  }
  // The scope reads accessKey/date/region/s3/aws4_request. Only the access key, region and service
  // are compared, the date in scope[1] feeds the signing key, and the fifth part is not compared.
  auto scope = Split(credential, '/');
  if (scope.size() != 5 || scope[2] != keys.region || scope[3] != "s3") {
    return "AuthorizationHeaderMalformed";
  }
  if (scope[0] != keys.accessKey) return "InvalidAccessKeyId";
  const std::string payload = req.get_header_value("x-amz-content-sha256");
  // The body's hash must be sent and must match once lower-cased, so a request that sends no
  // payload hash is refused.
  if (Lower(payload) != platform::Sha256HexLower(req.body)) return "XAmzContentSHA256Mismatch";
  auto names = Split(signedList, ';');
  // host, x-amz-date and x-amz-content-sha256 must each appear among the signed headers.
  for (const char* needed : {"host", "x-amz-date", "x-amz-content-sha256"}) {
    if (std::find(names.begin(), names.end(), needed) == names.end()) return "AccessDenied";
  }
  // The canonical request has an empty query string. Repeated headers have their values trimmed
  // and joined with commas, in the order SignedHeaders lists them.
  std::string canonical = req.method + "\n" + rawPath + "\n\n";
  for (auto& name : names) {
    std::string value;
    auto range = req.headers.equal_range(name);
    for (auto it = range.first; it != range.second; ++it) {
      if (!value.empty()) value.push_back(',');
      value.append(Trim(it->second));
    }
    canonical += name + ":" + value + "\n";
  }
  canonical += "\n" + signedList + "\n" + payload;
  const std::string date = req.get_header_value("x-amz-date");
  std::string toSign = "AWS4-HMAC-SHA256\n" + date + "\n" + scope[1] + "/" + scope[2] +
                       "/s3/aws4_request\n" + platform::Sha256HexLower(canonical);
  // The signing key chains HMACs over the date, the region, "s3" and "aws4_request", each step's
  // bytes becoming the next key. The signature must equal the lower-case hex HMAC of the string to
  // sign.
  std::string k = AsText(platform::HmacSha256("AWS4" + keys.secretKey, scope[1]));
  for (const std::string& piece : {keys.region, std::string("s3"), std::string("aws4_request")}) {
    k = AsText(platform::HmacSha256(k, piece));
  }
  if (platform::HexLower(platform::HmacSha256(k, toSign)) != signature) {
    return "SignatureDoesNotMatch";
  }
  return "";
}

std::string ErrorXML(const std::string& code) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>" + code +
         "</Code><Message>Refused by the test store &amp; its keys.</Message></Error>";
}

}  // namespace

struct ObjectStoreServer::Impl {
  std::unique_ptr<httplib::SSLServer> tls;
  std::unique_ptr<httplib::Server> http;
  std::thread tlsThread, httpThread;
  mutable std::mutex mutex;
  std::map<std::string, Object> objects;
  std::vector<Put> puts;
};

ObjectStoreServer::ObjectStoreServer(const std::string& dir, Keys keys)
    : impl_(std::make_unique<Impl>()), keys_(std::move(keys)) {
  TestTLS tls = MakeTestTLS(dir, {kHost, "127.0.0.1"});
  caFile_ = tls.caFile;
  impl_->tls = std::make_unique<httplib::SSLServer>(tls.certFile.c_str(), tls.keyFile.c_str());
  impl_->http = std::make_unique<httplib::Server>();
  if (!impl_->tls->is_valid()) throw std::runtime_error("test object store: TLS set-up failed");

  // The handlers hold raw pointers to Impl and keys_. These stay valid because the destructor
  // stops and joins both listeners before either member is destroyed.
  Impl* impl = impl_.get();
  const Keys* k = &keys_;
  impl->tls->Put(".*", [impl, k](const httplib::Request& req, httplib::Response& res) {
    // The raw target keeps the path as sent, percent-encoding included, which is what the
    // signature covers. Every PUT is logged with its status, refused ones included.
    Put seen{req.target.empty() ? req.path : req.target, req.get_header_value("Host"),
             req.get_header_value("Content-Type"), req.get_header_value("Authorization"), 200};
    const std::string prefix = "/" + k->bucket + "/";
    std::string failure;
    // For example, with bucket "b", "/b/x.jpg" stores key "x.jpg", while "/b/" and "/c/x.jpg" are
    // refused with 404 before any signature check.
    if (req.path.rfind(prefix, 0) != 0 || req.path.size() == prefix.size()) {
      seen.status = 404;
      failure = "NoSuchBucket";
    } else if (std::string code = CheckSignature(req, seen.rawPath, *k); !code.empty()) {
      seen.status = 403;
      failure = code;
    }
    std::lock_guard<std::mutex> lock(impl->mutex);
    impl->puts.push_back(seen);
    if (!failure.empty()) {
      res.status = seen.status;
      res.set_content(ErrorXML(failure), "application/xml");
      return;
    }
    // A later PUT to the same key replaces the object. The ETag is the body's MD5 in quotes.
    impl->objects[req.path.substr(prefix.size())] = {seen.contentType, req.body};
    res.set_header("ETag",
                   std::string(1, '"').append(platform::Md5HexLower(req.body)).append(1, '"'));
  });
  impl->http->Get(".*", [impl, k](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard<std::mutex> lock(impl->mutex);
    auto it = impl->objects.find(req.path.substr(1));
    if (HostWithoutPort(req.get_header_value("Host")) != k->bucket || it == impl->objects.end()) {
      res.status = 404;
      res.set_content(ErrorXML("NoSuchKey"), "application/xml");
      return;
    }
    res.set_content(it->second.data, it->second.contentType.c_str());
  });

  // Both ports are bound before the threads start, so they are known when the constructor returns.
  // The wait for is_running keeps requests made right after construction from arriving before the
  // listeners accept them.
  tlsPort_ = impl_->tls->bind_to_any_port("127.0.0.1");
  httpPort_ = impl_->http->bind_to_any_port("127.0.0.1");
  if (tlsPort_ <= 0 || httpPort_ <= 0) throw std::runtime_error("test object store: no port");
  impl_->tlsThread = std::thread([impl] { impl->tls->listen_after_bind(); });
  impl_->httpThread = std::thread([impl] { impl->http->listen_after_bind(); });
  while (!impl_->tls->is_running() || !impl_->http->is_running()) std::this_thread::yield();
}

ObjectStoreServer::~ObjectStoreServer() {
  impl_->tls->stop();
  impl_->http->stop();
  impl_->tlsThread.join();
  impl_->httpThread.join();
}

void ObjectStoreServer::install() const {
  // The other members of the current config are kept; only the CA file and the two host mappings
  // change.
  platform::URLLoadingConfig config = platform::GetURLLoadingConfig();
  config.caFile = caFile_;
  config.hostMap[kHost] = "127.0.0.1:" + std::to_string(tlsPort_);
  config.hostMap[keys_.bucket] = "127.0.0.1:" + std::to_string(httpPort_);
  platform::SetURLLoadingConfig(std::move(config));
}

// Returns a copy taken under the lock, so the result stays valid while the handlers keep writing.
std::optional<ObjectStoreServer::Object> ObjectStoreServer::object(const std::string& key) const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  auto it = impl_->objects.find(key);
  if (it == impl_->objects.end()) return std::nullopt;
  return it->second;
}

std::vector<ObjectStoreServer::Put> ObjectStoreServer::puts() const {
  std::lock_guard<std::mutex> lock(impl_->mutex);
  return impl_->puts;
}

}  // namespace testing_support
