/*
 * Folds every '/' in the name to '@', leaving other units unchanged.
 */
#include "bridge/material/MaterialNames.h"

#include <algorithm>

std::u16string materialStoreName(std::u16string name) {
  std::replace(name.begin(), name.end(), u'/', u'@');
  return name;
}
