// Constraints: a scene object named by its path and its sources, also named by path. Sent
// whole; no flags and no deltas.
//
// Type codes (getType, the u32 that leads every serialised constraint): 1 aim, 2 parent,
// 3 position, 4 rotation, 5 scale (0 is the base, never read). Wire form: u32 type code,
// string path, u32 number of sources and each source as a string; a parent constraint then
// has its offsets as a typed array of 28-byte records the core never looks inside.
//
// Pooled like entities; offsets read from a ku::MemoryStream view its bytes until detach.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ku/aligned_array.h"

namespace kv {

inline constexpr const char* kConstraintCreateFailed = "Constraint::create() failed";

class Constraint {
public:
  enum Type : uint32_t {
    kConstraint = 0,
    kAim = 1,
    kParent = 2,
    kPosition = 3,
    kRotation = 4,
    kScale = 5,
  };

  // Reads a type code and the constraint after it into a pooled object of that class.
  // Throws std::runtime_error "Constraint::create() failed" for an unknown code (its four
  // bytes read, nothing more), since without a length nothing after it could be found; the
  // readers' errors for short or inconsistent input, the half-read object back in its pool.
  static std::shared_ptr<Constraint> create(std::istream& in);

  Constraint() = default;
  Constraint(const Constraint&) = delete;
  Constraint& operator=(const Constraint&) = delete;

  // The table of operations, in its fixed order; detach comes last.
  virtual ~Constraint();
  virtual uint32_t getType() const;
  // Writes the constraint, type code first.
  virtual void serialize(std::ostream& out) const;
  // Reads the constraint after its type code.
  virtual void deserialize(std::istream& in);
  // Empty path and sources.
  virtual void clear();
  // Copies every borrowed byte into own storage.
  virtual void detach();

  std::string path;
  std::vector<std::string> sources;
};

class AimConstraint : public Constraint {
public:
  static std::shared_ptr<AimConstraint> create();
  uint32_t getType() const override;
};

class ParentConstraint : public Constraint {
public:
  // Opaque to the core.
  struct Offset {
    uint8_t bytes[28];
  };
  static_assert(sizeof(Offset) == 28 && alignof(Offset) == 1);

  static std::shared_ptr<ParentConstraint> create();
  uint32_t getType() const override;
  void serialize(std::ostream& out) const override;
  void deserialize(std::istream& in) override;
  // Also no offsets (storage kept).
  void clear() override;
  void detach() override;

  ku::AlignedArray<Offset> offsets;
};

class PositionConstraint : public Constraint {
public:
  static std::shared_ptr<PositionConstraint> create();
  uint32_t getType() const override;
};

class RotationConstraint : public Constraint {
public:
  static std::shared_ptr<RotationConstraint> create();
  uint32_t getType() const override;
};

class ScaleConstraint : public Constraint {
public:
  static std::shared_ptr<ScaleConstraint> create();
  uint32_t getType() const override;
};

}  // namespace kv
