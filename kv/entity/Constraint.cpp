/*
 * Handles the constraint wire form. create reads the type code and picks the pooled subclass, then
 * that object's deserialize reads the rest. serialize writes the code from the virtual getType, so
 * each subclass leads with its own. ParentConstraint appends its offsets array after the shared
 * fields.
 */
#include "kv/entity/Constraint.h"

#include <stdexcept>

#include "kv/wire/Arrays.h"
#include "kv/wire/Lists.h"
#include "kv/wire/Pool.h"
#include "kv/wire/Primitives.h"

namespace kv {

std::shared_ptr<Constraint> Constraint::create(std::istream& in) {
  uint32_t type = 0;
  readValue(in, type);
  std::shared_ptr<Constraint> constraint;
  switch (type) {
    case kAim: constraint = AimConstraint::create(); break;
    case kParent: constraint = ParentConstraint::create(); break;
    case kPosition: constraint = PositionConstraint::create(); break;
    case kRotation: constraint = RotationConstraint::create(); break;
    case kScale: constraint = ScaleConstraint::create(); break;
    default: throw std::runtime_error(kConstraintCreateFailed);
  }
  // The code is already consumed here, so deserialize starts at the path.
  constraint->deserialize(in);
  return constraint;
}

Constraint::~Constraint() = default;

uint32_t Constraint::getType() const { return kConstraint; }

void Constraint::serialize(std::ostream& out) const {
  // The call is virtual, so a subclass writes its own code without overriding serialize.
  writeU32(out, getType());
  writeString(out, path);
  writeStringList(out, sources);
}

void Constraint::deserialize(std::istream& in) {
  readString(in, path);
  readStringList(in, sources);
}

void Constraint::clear() {
  path.clear();
  sources.clear();
}

// The path and sources are owned strings, so there is nothing to copy.
void Constraint::detach() {}

std::shared_ptr<AimConstraint> AimConstraint::create() { return createPooled<AimConstraint>(); }
uint32_t AimConstraint::getType() const { return kAim; }

std::shared_ptr<ParentConstraint> ParentConstraint::create() {
  return createPooled<ParentConstraint>();
}
uint32_t ParentConstraint::getType() const { return kParent; }

void ParentConstraint::serialize(std::ostream& out) const {
  Constraint::serialize(out);
  // The offsets come after the shared fields, in the same order deserialize reads them.
  writeArray(out, offsets);
}

void ParentConstraint::deserialize(std::istream& in) {
  Constraint::deserialize(in);
  readArray(in, offsets);
}

void ParentConstraint::clear() {
  Constraint::clear();
  offsets.clear();
}

// Offsets read from a memory stream may view its bytes until this call.
void ParentConstraint::detach() { offsets.detach(); }

std::shared_ptr<PositionConstraint> PositionConstraint::create() {
  return createPooled<PositionConstraint>();
}
uint32_t PositionConstraint::getType() const { return kPosition; }

std::shared_ptr<RotationConstraint> RotationConstraint::create() {
  return createPooled<RotationConstraint>();
}
uint32_t RotationConstraint::getType() const { return kRotation; }

std::shared_ptr<ScaleConstraint> ScaleConstraint::create() {
  return createPooled<ScaleConstraint>();
}
uint32_t ScaleConstraint::getType() const { return kScale; }

}  // namespace kv
