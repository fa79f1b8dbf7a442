#include "bridge/entity/ZelkEntityRecord.h"

#include "bridge/entity/PropertyJson.h"
#include "bridge/base/TextConversion.h"

nlohmann::json ZelkEntityRecord::toJson() const {
  nlohmann::json record;
  setPropertyMembers(entity, record);
  if (!modelFilePath.empty()) record["model_file_path"] = toUtf8(modelFilePath.c_str());
  return record;
}

std::u16string ZelkEntityRecord::toJsonString() const { return compactJsonText(toJson()); }
