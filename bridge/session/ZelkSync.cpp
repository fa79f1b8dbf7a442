#include "bridge/session/ZelkSync.h"

ZelkSync::ZelkSync() = default;
ZelkSync::~ZelkSync() = default;

void ZelkSync::placeholder() {}

bool ZelkSync::isExporting() const { return exporting; }

int32_t ZelkSync::placeholderValue() const { return 0; }

std::u16string ZelkSync::placeholderText() const { return {}; }
