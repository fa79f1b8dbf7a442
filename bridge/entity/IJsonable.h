#pragma once
// Something that can describe itself as one JSON value.
#include <nlohmann/json.hpp>

class IJsonable {
public:
  virtual ~IJsonable() = default;

  // The object as a JSON value. Throws std::invalid_argument when the object holds data that
  // has no JSON form (the caller then sends nothing).
  virtual nlohmann::json toJson() const = 0;

protected:
  IJsonable() = default;
  IJsonable(const IJsonable&) = default;
  IJsonable(IJsonable&&) = default;
  IJsonable& operator=(const IJsonable&) = default;
  IJsonable& operator=(IJsonable&&) = default;
};
