/*
 * A file asset on the wire is the asset base, then its bytes as a blob; clear also frees the
 * bytes.
 */
#include "kv/asset/FileAsset.h"

#include "kv/wire/Arrays.h"

namespace kv {

void FileAsset::serialize(std::ostream& out) const {
  Asset::serialize(out);
  writeBlob(out, data);
}

void FileAsset::deserialize(std::istream& in) {
  Asset::deserialize(in);
  readBlob(in, data);
}

void FileAsset::clear() {
  Asset::clear();
  clearData();
}

}  // namespace kv
