/*
 * Turns an entity record into JSON: its entity's property members, plus model_file_path in UTF-8
 * when set, and compact text of that.
 */
#include "bridge/ZelkEntityRecord.h"

#include "bridge/PropertyJson.h"
#include "bridge/TextConversion.h"

nlohmann::json ZelkEntityRecord::toJson() const {
  nlohmann::json record;
  setPropertyMembers(entity, record);
  if (!modelFilePath.empty()) record["model_file_path"] = toUtf8(modelFilePath.c_str());
  return record;
}

std::u16string ZelkEntityRecord::toJsonString() const { return compactJsonText(toJson()); }
