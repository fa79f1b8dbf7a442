/*
 * Turns a record into JSON: its entity's properties as members, plus the model path when one is
 * set, and prints that compactly as UTF-16.
 */
#include "bridge/entity/ZelkEntityRecord.h"

#include "bridge/entity/PropertyJson.h"
#include "platform/TextCodec.h"

nlohmann::json ZelkEntityRecord::toJson() const {
  nlohmann::json record;
  setPropertyMembers(entity, record);
  if (!modelFilePath.empty()) {
    record["model_file_path"] = platform::utf16ToUtf8(std::u16string_view(modelFilePath.c_str()));
  }
  return record;
}

std::u16string ZelkEntityRecord::toJsonString() const { return compactJsonText(toJson()); }
