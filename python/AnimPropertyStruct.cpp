// ZelkAnimProperty: one key-frame value; the tangents default to 1.0.
#include "bridge/entity/ZelkAnimProperty.h"
#include "python/ModuleParts.h"

namespace py = pybind11;

// Exposes ZelkAnimProperty to Python with a keyword constructor and five read-write attributes.
// Only `value` is required: ZelkAnimProperty(2.0) gets tangent times and values of 1.0.
void registerAnimProperty(py::module_& m) {
  py::class_<ZelkAnimProperty>(m, "ZelkAnimProperty")
      .def(py::init([](double value, double leftTime, double leftValue, double rightTime,
                       double rightValue) {
             // The braces take these five arguments by position, so their order must match
             // ZelkAnimProperty's.
             return ZelkAnimProperty{value, leftTime, leftValue, rightTime, rightValue};
           }),
           py::arg("value"), py::arg("left_tangent_time") = 1.0,
           py::arg("left_tangent_value") = 1.0, py::arg("right_tangent_time") = 1.0,
           py::arg("right_tangent_value") = 1.0)
      .def_readwrite("value", &ZelkAnimProperty::value)
      .def_readwrite("left_tangent_time", &ZelkAnimProperty::left_tangent_time)
      .def_readwrite("left_tangent_value", &ZelkAnimProperty::left_tangent_value)
      .def_readwrite("right_tangent_time", &ZelkAnimProperty::right_tangent_time)
      .def_readwrite("right_tangent_value", &ZelkAnimProperty::right_tangent_value);
}
