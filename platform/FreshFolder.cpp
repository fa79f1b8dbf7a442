#include "platform/FreshFolder.h"

#include <stdlib.h>

#include <string>

namespace platform {

std::optional<std::filesystem::path> createFreshFolder(const std::filesystem::path& parent,
                                                       std::string_view prefix) {
  std::string pattern = (parent / prefix).native();
  pattern += "XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return std::nullopt;
  return std::filesystem::path(std::move(pattern));
}

}  // namespace platform
