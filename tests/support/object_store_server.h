#pragma once
// A small object store on loopback for tests: path-style PUT over https (a throwaway authority),
// each request's Signature Version 4 checked against one access key and secret, and the stored
// objects published over plain http to requests whose Host is the bucket's name.
//
//   ObjectStoreServer store(dir, {"AKID...", "secret", "ap-northeast-1", "media.example.test"});
//   store.install();  // CA file and host map of the URL layer: "storage.test" and the bucket
//   ... put to store.endpoint(); read "http://<bucket>/<key>" ...
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

class ObjectStoreServer {
 public:
  struct Keys {
    std::string accessKey;
    std::string secretKey;
    std::string region;
    std::string bucket;
  };
  struct Object {
    std::string contentType;
    std::string data;
  };
  // What the store saw of one PUT.
  struct Put {
    std::string rawPath;
    std::string host;
    std::string contentType;
    std::string authorization;
    int status = 0;
  };

  // Makes its TLS material under `dir` and starts both listeners.
  ObjectStoreServer(const std::string& dir, Keys keys);
  ~ObjectStoreServer();
  ObjectStoreServer(const ObjectStoreServer&) = delete;
  ObjectStoreServer& operator=(const ObjectStoreServer&) = delete;

  // Host name of the https endpoint, mapped by install() to the loopback port.
  static constexpr const char* kHost = "storage.test";
  std::string endpoint() const { return std::string("https://") + kHost; }
  int tlsPort() const { return tlsPort_; }
  int httpPort() const { return httpPort_; }
  const std::string& caFile() const { return caFile_; }
  const Keys& keys() const { return keys_; }

  // Sets the URL layer's CA file to this store's authority and maps kHost to the https port and
  // the bucket's name to the http port.
  void install() const;

  std::optional<Object> object(const std::string& key) const;
  std::vector<Put> puts() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  Keys keys_;
  std::string caFile_;
  int tlsPort_ = 0;
  int httpPort_ = 0;
};

}  // namespace testing_support
