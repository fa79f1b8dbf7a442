// The root of the scene-sync entities: an object of the scene hierarchy, named by a path and
// numbered by an id, and the table of operations every entity class shares.
//
// Type codes (getType, the u32 that leads every serialised entity): 0 Entity, 1 Transform,
// 2 Camera, 3 Light, 4 Mesh, 5 Points, 6 Curve. Wire form of the entity part: u32 type code,
// int32 id, int32 hostId, string path. Readers (deserialize) start after the type code, which
// the stream factory create(std::istream&) has read.
//
// Delta scheme: each class after Entity has its own flags word whose bit 0 marks its part
// unchanged (nothing more of it follows on the wire) and whose other bits say which optional
// fields are present. setupDataFlags derives the presence bits from the values; strip
// (against a base) and diff (between two states) set bit 0 when a part equals the other;
// merge fills a part marked unchanged, and empty fields, back in from the base.
//
// Type guards: strip and merge refuse (return false, nothing changed) a base of another type
// code; diff and lerp refuse when e1 and e2 differ in type code, and every class after Entity
// also unless both have its own, so a class body always reads its arguments as its own class.
// merge, diff, lerp and isCompatible also refuse while entityFlags bit 0 is set.
//
// Borrowing: an entity read from a ku::MemoryStream, cloned without detaching, or merged
// from a base views bytes it does not own (arrays, property data, splines' arrays). The
// source must outlive the view, or the entity must detach() first: detach copies every
// borrowed byte reachable from the entity. After merge, detach before the base is released.
//
// Entities are pooled: T::create() hands out a cleared object whose shared pointer returns
// it to its pool (clear, then the free list). One thread uses an entity at a time.
//
// Adding a class: derive from Transform, give it a type code above, override what its table
// row says, and add its case to the stream factory (kv/scene/EntityFactory.cpp).
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>

namespace kv {

inline constexpr const char* kEntityCreateFailed = "Entity::create() failed";

// Whether a path is one level deep: "/" first and no other "/". Entities and animations
// share the rule.
inline bool isRootPath(const std::string& path) { return path.rfind('/') == 0; }

class Entity {
public:
  enum Type : uint32_t {
    kEntity = 0,
    kTransform = 1,
    kCamera = 2,
    kLight = 3,
    kMesh = 4,
    kPoints = 5,
    kCurve = 6,
  };

  // entityFlags bit 0: merge, diff, lerp and isCompatible refuse while it is set.
  static constexpr uint32_t kEntityLocked = 0x1;

  // A pooled, cleared entity.
  static std::shared_ptr<Entity> create();
  // The stream factory: reads a type code and the entity after it into a pooled object of
  // that class. Throws std::runtime_error "Entity::create() failed" for an unknown code
  // (only its four bytes read), and the readers' errors for short or inconsistent input;
  // the half-read object goes back to its pool.
  static std::shared_ptr<Entity> create(std::istream& in);

  Entity() = default;
  Entity(const Entity&) = delete;
  Entity& operator=(const Entity&) = delete;

  // The table of operations, in its fixed order.
  virtual ~Entity();
  virtual uint32_t getType() const;
  virtual bool isGeometry() const;
  // Writes the entity, type code first.
  virtual void serialize(std::ostream& out) const;
  // Reads the entity after its type code; fields absent from the wire keep their values.
  virtual void deserialize(std::istream& in);
  // Copies every borrowed byte into own storage.
  virtual void detach();
  // Recomputes the presence bits from the field values; bit 0 of every flags word stays.
  virtual void setupDataFlags();
  virtual bool isUnchanged() const;
  virtual bool isTopologyUnchanged() const;
  // Marks (or drops) what equals the base.
  virtual bool strip(const Entity& base);
  // Takes what is marked unchanged or missing from the base.
  virtual bool merge(const Entity& base);
  // Marks in this entity what is equal between e1 and e2.
  virtual bool diff(const Entity& e1, const Entity& e2);
  // Sets this entity to e1 * (1 - t) + e2 * t (t not clamped); this may be e1 or e2.
  virtual bool lerp(const Entity& e1, const Entity& e2, float t);
  virtual void updateBounds();
  // False while entityFlags bit 0 is set; else whether the other has this type code.
  virtual bool isCompatible(const Entity& other) const;
  // Back to the constructed state (entityFlags bits 2 to 31 stay).
  virtual void clear();
  // Quick hash for the scene hash; 0 for the non-geometry classes.
  virtual uint64_t hash() const;
  virtual uint64_t transformChecksum() const;
  virtual uint64_t geometryChecksum() const;
  virtual uint64_t vertexCount() const;
  // A pooled copy of the same class; with detach it owns all its bytes.
  virtual std::shared_ptr<Entity> clone(bool detach = false) const;

  // isRootPath(path).
  bool isRoot() const;

  int32_t id = -1;
  // Carried for the owner; never assigned or compared here.
  int32_t hostId = -1;
  // Levels separated by "/".
  std::string path;
  // Not serialised; see kEntityLocked. clone copies it.
  uint32_t entityFlags = 0;

protected:
  // Whether e1 and e2 may be read as this entity's own class.
  bool hasOwnType(const Entity& e1, const Entity& e2) const {
    return e1.getType() == getType() && e2.getType() == getType();
  }
  void copyEntityPart(Entity& to) const;
};

}  // namespace kv
