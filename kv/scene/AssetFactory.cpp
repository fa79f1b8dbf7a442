// The asset stream factory, apart from the base so that the base needs none of its classes.
#include <stdexcept>

#include "kv/animation/AnimationClip.h"
#include "kv/asset/Asset.h"
#include "kv/asset/Audio.h"
#include "kv/asset/FileAsset.h"
#include "kv/asset/Material.h"
#include "kv/asset/Texture.h"
#include "kv/wire/Primitives.h"

namespace kv {

std::shared_ptr<Asset> Asset::create(std::istream& in) {
  uint32_t type = 0;
  readValue(in, type);
  std::shared_ptr<Asset> asset;
  switch (type) {
    case kFile: asset = FileAsset::create(); break;
    case kAnimationClip: asset = AnimationClip::create(); break;
    case kTexture: asset = Texture::create(); break;
    case kMaterial: asset = Material::create(); break;
    case kAudio: asset = Audio::create(); break;
    default: throw std::runtime_error("Asset::create() failed");
  }
  asset->deserialize(in);  // on failure the pointer's release returns it to its pool
  return asset;
}

}  // namespace kv
