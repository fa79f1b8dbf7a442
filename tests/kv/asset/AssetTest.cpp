// Assets: wire bytes per class, the factory, checksums and quick hashes, material properties
// and keywords, pool reuse, truncated input, and detaching from a buffer that goes.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "kv/asset/Asset.h"
#include "kv/asset/Audio.h"
#include "kv/asset/FileAsset.h"
#include "kv/asset/Material.h"
#include "kv/asset/Texture.h"
#include "tests/kv/asset/AssetWire.h"
#include "tests/kv/wire/WireStreams.h"

namespace {

using namespace kvtest;

// Golden wire of this file, 28 bytes: class code 1, name length 3, "abc" padded to four bytes, id
// 7, data length 5, then the five bytes padded to eight. Its checksum is 0x04030201, so only the
// one whole 4-byte word of data counts. The trailing 05 does not count, and five bytes are too few
// for a hash, so the hash is 0.
std::shared_ptr<kv::FileAsset> someFile() {
  auto file = kv::FileAsset::create();
  file->name = "abc";
  file->id = 7;
  file->data = byteArray(hex("01 02 03 04 05"));
  return file;
}

// Three data bytes make no whole word, so the checksum is just the four info fields: 1 + 2 + 3 + 4
// = 10.
std::shared_ptr<kv::Texture> someTexture() {
  auto texture = kv::Texture::create();
  texture->name = "t";
  texture->id = 2;
  texture->infoA = 1, texture->infoB = 2, texture->infoC = 3, texture->infoD = 4;
  texture->data = byteArray(hex("AA BB CC"));
  return texture;
}

// Name and id stay at their defaults, which the wire shows as length 0 and id -1. Eight data bytes
// give two whole words to the checksum, 24 + 0x04030201 + 0x08070605, and exactly the eight bytes
// the hash takes.
std::shared_ptr<kv::Audio> someAudio() {
  auto audio = kv::Audio::create();
  audio->infoA = 9, audio->infoB = 8, audio->infoC = 7;
  audio->data = byteArray(hex("01 02 03 04 05 06 07 08"));
  return audio;
}

// On the wire this property becomes name length, name, type 1, value size 4 and the value itself.
kv::TypedValue intProperty(const char* name, int32_t value) {
  kv::TypedValue property;
  property.name = name;
  property.setInt(value);
  return property;
}

std::shared_ptr<kv::Material> someMaterial() {
  auto material = kv::Material::create();
  material->name = "m";
  material->id = 1;
  material->infoA = -2;
  material->infoText = "abcde";
  material->addProperty(intProperty("n", -2));
  material->keywords = {{"glow", true}, {"off", false}};
  return material;
}

// One asset with the exact bytes it must write and the checksum and hash expected both before and
// after a read.
struct Golden {
  const char* what;
  std::shared_ptr<kv::Asset> asset;
  std::string wire;
  uint64_t checksum, hash;
};

std::vector<Golden> goldens() {
  // Parts of the sum: infoA -2 read as 0xFFFFFFFE; "abcd", the first whole word of "abcde", as
  // 0x64636261; the property's -2; and 1 for the one true keyword. The test expects the hash to
  // equal this sum as well.
  const uint64_t materialSum = uint64_t(0xFFFFFFFE) + 0x64636261 + 0xFFFFFFFE + 1;
  return {
      {"file: 28 bytes", someFile(),
       hex("01000000 03000000 61626300 07000000 05000000 01020304 05000000"), 0x04030201, 0},
      {"texture", someTexture(),
       hex("03000000 01000000 74000000 02000000 01000000 02000000 03000000 04000000 03000000 "
           "AABBCC00"),
       10, 0},
      {"audio", someAudio(),
       hex("05000000 00000000 FFFFFFFF 09000000 08000000 07000000 08000000 01020304 05060708"),
       24 + 0x04030201 + 0x08070605, 0x0807060504030201},
      {"empty material: 28 bytes", kv::Material::create(),
       hex("04000000 00000000 FFFFFFFF 00000000 00000000 00000000 00000000"), 0, 0},
      {"material", someMaterial(),
       hex("04000000 01000000 6D000000 01000000 FEFFFFFF 05000000 61626364 65000000"
           "01000000 01000000 6E000000 01000000 04000000 FEFFFFFF"
           "02000000 04000000 676C6F77 01000000 03000000 6F666600 00000000"),
       materialSum, materialSum},
  };
}

// Each golden is written, then read back through the factory on every stream kind and written
// again. The second write must give identical bytes and the same checksum and hash.
TEST(Asset, GoldenBytesChecksumsAndHashes) {
  for (const Golden& g : goldens()) {
    EXPECT_EQ(wireOf(*g.asset), g.wire) << g.what;
    EXPECT_EQ(g.asset->checksum(), g.checksum) << g.what;
    EXPECT_EQ(g.asset->hash(), g.hash) << g.what;
    for (auto kind : kStreamKinds) {
      Input in(kind, g.wire);
      std::shared_ptr<kv::Asset> back = kv::Asset::create(*in);
      EXPECT_EQ(back->getType(), g.asset->getType()) << g.what;
      EXPECT_EQ(wireOf(*back), g.wire) << g.what << " on " << name(kind);
      EXPECT_EQ(back->checksum(), g.checksum) << g.what;
      EXPECT_EQ(back->hash(), g.hash) << g.what;
    }
  }
}

// Seven bytes give hash 0. With nine bytes the leading FF is skipped and the last eight are taken
// as a little-endian number.
TEST(Asset, QuickHashIsTheLastEightBytes) {
  auto file = kv::FileAsset::create();
  file->data = byteArray(hex("01 02 03 04 05 06 07"));
  EXPECT_EQ(file->hash(), 0u);
  file->data = byteArray(hex("FF 01 02 03 04 05 06 07 08"));
  EXPECT_EQ(file->hash(), 0x0807060504030201u);
}

// None of these codes names a class. The factory reads only the four code bytes before it throws,
// so tellg stays at 4.
TEST(Asset, UnknownCodesFailAfterTheirFourBytes) {
  for (const char* code : {"00000000", "06000000", "FFFFFFFF"}) {
    std::istringstream in(hex(code) + hex("01000000 61000000 07000000"));
    EXPECT_EQ(errorOf([&] { kv::Asset::create(in); }), "Asset::create() failed") << code;
    EXPECT_EQ(in.tellg(), 4) << code;
  }
}

TEST(Asset, EveryTruncatedAssetFails) {
  for (const Golden& g : goldens()) expectEveryPrefixFails(g.wire, g.what);
}

// Each count of 0xFFFFFFFF is followed by at most four bytes, so the read must end with the
// end-of-data text on every stream kind.
TEST(Asset, CountsBeyondTheStreamFailBeforeAllocating) {
  const struct {
    const char* what;
    std::string wire;
  } cases[] = {
      {"4 GiB of file bytes", hex("01000000 00000000 FFFFFFFF FFFFFFFF 01020304")},
      {"4 billion properties",
       hex("04000000 00000000 FFFFFFFF 00000000 00000000 FFFFFFFF 00000000")},
      {"4 billion keywords",
       hex("04000000 00000000 FFFFFFFF 00000000 00000000 00000000 FFFFFFFF 00000000")},
  };
  for (const auto& c : cases) {
    for (auto kind : kStreamKinds) {
      Input in(kind, c.wire);
      EXPECT_EQ(errorOf([&] { kv::Asset::create(*in); }), "Unexpected end of data")
          << c.what << " on " << name(kind);
    }
  }
}

TEST(Asset, AHalfReadAssetGoesBackToItsPoolCleared) {
  const std::string wire = wireOf(*someMaterial());
  Input in(StreamKind::Seekable, wire.substr(0, wire.size() - 3));
  kv::Material* halfRead = nullptr;
  {
    // Dropping this pointer returns the object to the pool, so the factory's next create gets this
    // very object.
    auto probe = kv::Material::create();  // the object the factory takes next
    halfRead = probe.get();
  }
  // The input stops three bytes short, inside the keyword list.
  EXPECT_EQ(errorOf([&] { kv::Asset::create(*in); }), "Unexpected end of data");
  auto next = kv::Material::create();
  // The failed read gave the object back to the pool, and it now writes exactly like a fresh
  // material.
  EXPECT_EQ(next.get(), halfRead);
  EXPECT_EQ(wireOf(*next), wireOf(*kv::Material::create()));
}

// A dropped asset is handed out again by the next create of its class, with every field back at
// its default.
TEST(Asset, ReusedAssetsHaveTheirDefaults) {
  kv::Texture* object;
  {
    auto texture = someTexture();
    object = texture.get();
  }
  auto again = kv::Texture::create();
  ASSERT_EQ(again.get(), object);
  EXPECT_EQ(again->name, "");
  EXPECT_EQ(again->id, -1);
  EXPECT_EQ(again->infoA | again->infoB | again->infoC | again->infoD, 0u);
  EXPECT_TRUE(again->data.empty());
  EXPECT_EQ(again->data.capacity(), 0u);  // a file's bytes are not kept for the next user
  {
    const std::string wire = wireOf(*someTexture());
    ku::MemoryStream in(wire.data(), wire.size());
    // Releasing the texture lets the factory read into that same pooled object. The temporary
    // returned by create then drops it back into the pool while it still borrows the stream's
    // bytes.
    again.reset();
    ASSERT_TRUE(static_cast<kv::Texture&>(*kv::Asset::create(in)).data.isBorrowed());
  }
  EXPECT_FALSE(kv::Texture::create()->data.isBorrowed());  // nor a view of a buffer
  kv::Material* material;
  {
    auto m = someMaterial();
    material = m.get();
  }
  auto m = kv::Material::create();
  ASSERT_EQ(m.get(), material);
  EXPECT_EQ(m->infoA, 0);
  EXPECT_EQ(m->infoText, "");
  EXPECT_TRUE(m->properties.empty());
  EXPECT_TRUE(m->keywords.empty());
}

// Adding a property under an existing name replaces the entry at its old position and swaps the
// old value into the argument. New names are appended.
TEST(Material, AddPropertyReplacesInPlace) {
  auto material = kv::Material::create();
  material->addProperty(intProperty("a", 1));
  material->addProperty(intProperty("b", 2));
  kv::TypedValue replacement;
  replacement.name = "a";
  replacement.setFloat(0.5f);
  material->addProperty(std::move(replacement));
  ASSERT_EQ(material->properties.size(), 2u);
  EXPECT_EQ(material->properties[0].name, "a");
  EXPECT_EQ(material->properties[0].type, kv::TypedValue::kFloat);
  EXPECT_EQ(material->properties[0], *material->findProperty("a"));
  // The old value ends up in the argument.
  EXPECT_EQ(replacement, intProperty("a", 1));
  EXPECT_EQ(material->findProperty("c"), nullptr);
  EXPECT_EQ(material->findProperty(""), nullptr);
}

// Parsed, the properties are "x" = 1 and "x" = 2. The keyword "k" has value byte 2, and "l" has
// value byte 0 with FF padding.
TEST(Material, FirstOfSameNamedPropertiesWinsAndKeywordBytesAreBooleans) {
  // Two properties "x" from the wire, and keyword bytes 2 and 0 with non-zero padding.
  const std::string wire =
      hex("04000000 00000000 FFFFFFFF 00000000 00000000"
          "02000000 01000000 78000000 01000000 04000000 01000000 01000000 78000000 01000000 "
          "04000000 02000000"
          "02000000 01000000 6B000000 02000000 01000000 6C000000 00FFFFFF");
  for (auto kind : kStreamKinds) {
    Input in(kind, wire);
    auto material = std::static_pointer_cast<kv::Material>(kv::Asset::create(*in));
    ASSERT_EQ(material->properties.size(), 2u);
    EXPECT_EQ(material->findProperty("x"), &material->properties[0]);
    ASSERT_EQ(material->keywords.size(), 2u);
    EXPECT_TRUE(material->keywords[0].value);
    EXPECT_FALSE(material->keywords[1].value);
    // The checksum adds the two property values 1 and 2, plus 1 for the keyword whose byte 2 reads
    // as true.
    EXPECT_EQ(material->checksum(), 1u + 2u + 1u);
    // Written back as 1 and 0 with zero padding.
    EXPECT_EQ(wireOf(*material).substr(wire.size() - 24),
              hex("01000000 6B000000 01000000 01000000 6C000000 00000000"));
  }
}

TEST(Material, ReadingResizesTheListsToTheirCounts) {
  auto material = someMaterial();
  material->addProperty(intProperty("extra", 3));
  material->keywords.push_back({"third", true});
  Input in(StreamKind::Seekable, wireOf(*kv::Material::create()));
  // Deserialize takes the stream after the four-byte class code, just as the factory leaves it
  // after reading the code.
  uint32_t type;
  (*in).read(reinterpret_cast<char*>(&type), 4);
  // The empty wire has zero properties and zero keywords, so reading it must shrink both longer
  // lists and clear the text.
  material->deserialize(*in);
  EXPECT_TRUE(material->properties.empty());
  EXPECT_TRUE(material->keywords.empty());
  EXPECT_EQ(material->infoText, "");
}

// Each golden read from a heap block, detached, and written after the block is freed must still
// give its own bytes.
TEST(Asset, DetachedAssetsOutliveTheBufferTheyWereReadFrom) {
  for (const Golden& g : goldens()) expectDetachedAssetOutlivesItsBuffer(g.wire, g.what);
  // Read without detaching, the bytes are views of the buffer.
  const std::string wire = wireOf(*someMaterial());
  ku::MemoryStream in(wire.data(), wire.size());
  auto material = std::static_pointer_cast<kv::Material>(kv::Asset::create(in));
  // Data read from a MemoryStream stays a view of the buffer until detach copies it.
  EXPECT_TRUE(material->properties[0].data.isBorrowed());
  material->detach();
  EXPECT_FALSE(material->properties[0].data.isBorrowed());
}

}  // namespace
