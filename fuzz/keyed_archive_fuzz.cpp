// Keyed archives: the own-user record ("Info.dat") as the application reads it, and every decode
// call on whatever objects an archive holds.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "Platform/foundation/keyed_archive.h"
#include "Services/MineUserData.h"
#include "Services/UserData.h"

namespace {

// Decodes every key of its entry every way there is, following references into objects.
class Probe : public platform::Archivable {
 public:
  std::string className() const override { return "Probe"; }
  void encodeWithCoder(platform::KeyedArchiver&) const override {}
  void initWithCoder(platform::KeyedUnarchiver& coder) {
    for (const std::string& key : coder.allKeys()) {
      (void)coder.containsValue(key);
      (void)coder.decodeString(key);
      (void)coder.decodeData(key);
      (void)coder.decodeDate(key);
      (void)coder.decodeInt32(key);
      (void)coder.decodeInt64(key);
      (void)coder.decodeBool(key);
      (void)coder.decodeDouble(key);
      children.push_back(coder.decodeObject(key));
    }
  }
  std::vector<std::shared_ptr<platform::Archivable>> children;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  const platform::Bytes data(bytes, bytes + size);
  MineUserData::registerForArchiving();
  auto record = platform::UnarchiveRootObject(data);
  if (auto mine = std::dynamic_pointer_cast<MineUserData>(record.object))
    (void)platform::ArchiveRootObject(mine);

  static platform::ArchiveClassRegistry* probes = [] {
    auto* registry = new platform::ArchiveClassRegistry;
    // Every class name ends at the probe through the "NSObject" every hierarchy ends in.
    platform::RegisterArchivableClass<Probe>("NSObject", *registry);
    return registry;
  }();
  (void)platform::UnarchiveRootObject(data, *probes);
  platform::KeyedUnarchiver coder(data, *probes);
  Probe top;
  top.initWithCoder(coder);
  return 0;
}
