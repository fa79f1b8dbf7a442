#pragma once
// The pieces of the zelkplugin module body, registered by ZelkPluginModule.cpp in the
// order Python sees them: the session class, the key-frame struct, the enums, then the
// module functions group by group. Each function group keeps its functions in their
// registration order.
#include <pybind11/pybind11.h>

#include "python/HostValues.h"  // the value conversions every binding must use

void registerSessionClass(pybind11::module_& m);
void registerAnimProperty(pybind11::module_& m);
void registerEnums(pybind11::module_& m);

void registerLinkFunctions(pybind11::module_& m);             // renderer link, status, versions
void registerSessionFunctions(pybind11::module_& m);          // sessions and geometry
void registerExportFunctions(pybind11::module_& m);           // connect, export, send, save
void registerMaterialFunctions(pybind11::module_& m);         // materials, entities, animations
void registerRendererCommandFunctions(pybind11::module_& m);  // direct renderer commands
void registerSceneSyncFunctions(pybind11::module_& m);        // scene-sync client and settings
