#include "python/HostValues.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace py = pybind11;

namespace {

template <class T>
constexpr const char* kDtypeName = std::is_same_v<T, float> ? "float32" : "int32";

[[noreturn]] void refuse(const char* argument, const char* needed, const std::string& why) {
  throw py::type_error(std::string(argument) + ": needs " + needed + " values; " + why);
}

// numpy's reading of `value`; TypeError when numpy cannot read it as an array. Running out
// of memory, and an interrupt, stay what they are.
py::array asArray(py::handle value, const char* argument, const char* needed) {
  try {
    return py::module_::import("numpy").attr("asarray")(value);
  } catch (py::error_already_set& error) {
    if (error.matches(PyExc_MemoryError) || !error.matches(PyExc_Exception)) throw;
    refuse(argument, needed, "got " + std::string(py::str(py::type::of(value).attr("__name__"))));
  }
}

bool holdsOnly(const py::array& values, const py::object& low, const py::object& high) {
  if (values.size() == 0) return true;
  return values.attr("min")() >= low && values.attr("max")() <= high;
}

py::array toInt32(const py::array& source, const char* argument) {
  const py::object numpy = py::module_::import("numpy");
  const char kind = source.dtype().kind();
  const std::string dtype = py::str(source.dtype());
  const py::int_ low(std::numeric_limits<int32_t>::min()),
      high(std::numeric_limits<int32_t>::max());
  if (kind != 'b' && kind != 'i' && kind != 'u' && kind != 'f') {
    refuse(argument, "int32", "a " + dtype + " array is not converted");
  }
  if (kind == 'f' && !numpy.attr("array_equal")(numpy.attr("trunc")(source), source).cast<bool>()) {
    refuse(argument, "int32", "the " + dtype + " array holds a value that is not a whole number");
  }
  if (kind != 'b' && !holdsOnly(source, low, high)) {
    refuse(argument, "int32", "the " + dtype + " array holds a value outside int32");
  }
  return source.attr("astype")(py::dtype::of<int32_t>());
}

py::array toFloat32(const py::array& source, const char* argument) {
  const py::object numpy = py::module_::import("numpy");
  const char kind = source.dtype().kind();
  const std::string dtype = py::str(source.dtype());
  if (kind != 'b' && kind != 'i' && kind != 'u' && kind != 'f') {
    refuse(argument, "float32", "a " + dtype + " array is not converted");
  }
  // Overflow is checked below, not warned about on the host's console.
  const py::object quiet = numpy.attr("errstate")(py::arg("over") = "ignore");
  quiet.attr("__enter__")();
  py::array converted;
  try {
    converted = source.attr("astype")(py::dtype::of<float>());
  } catch (...) {
    quiet.attr("__exit__")(py::none(), py::none(), py::none());
    throw;
  }
  quiet.attr("__exit__")(py::none(), py::none(), py::none());
  // Finite values past float32's range would become infinities.
  if (kind == 'f' && source.dtype().itemsize() > 4) {
    const auto infinities = [&](const py::array& a) {
      return numpy.attr("count_nonzero")(numpy.attr("isinf")(a)).cast<std::size_t>();
    };
    if (infinities(converted) != infinities(source)) {
      refuse(argument, "float32", "the " + dtype + " array holds a value outside float32");
    }
  }
  return converted;
}

}  // namespace

template <class T>
py::array_t<T> exactArray(py::handle value, const char* argument) {
  // The host's own arrays of the right dtype: taken in place, strides and all.
  if (py::array_t<T>::check_(value)) return py::reinterpret_borrow<py::array_t<T>>(value);
  const py::array source = asArray(value, argument, kDtypeName<T>);
  const py::array converted =
      std::is_same_v<T, float> ? toFloat32(source, argument) : toInt32(source, argument);
  return py::reinterpret_borrow<py::array_t<T>>(converted);
}

template <class T>
py::array_t<T> exactList(py::handle value, const char* argument) {
  py::array_t<T> values = exactArray<T>(value, argument);
  if (values.ndim() != 1) {
    refuse(argument, kDtypeName<T>,
           "a list of numbers has one dimension, not " + std::to_string(values.ndim()));
  }
  if (!(values.flags() & py::array::c_style)) {
    values = py::reinterpret_borrow<py::array_t<T>>(
        py::module_::import("numpy").attr("ascontiguousarray")(values));
  }
  return values;
}

namespace {

// Reads a list or tuple of plain Python floats and ints straight into `values`, where each
// converts exactly as the numpy route of exactFixed would: host scripts pass these lists once
// per triangle, and numpy's set-up costs many times the copy. False, deciding nothing, for
// anything else (another length or type, a value numpy would round twice or refuse).
template <class T>
bool readPlainNumbers(py::handle value, std::span<T> values) {
  PyObject* object = value.ptr();
  if (!PyList_CheckExact(object) && !PyTuple_CheckExact(object)) return false;
  if (PySequence_Fast_GET_SIZE(object) != static_cast<Py_ssize_t>(values.size())) return false;
  PyObject** items = PySequence_Fast_ITEMS(object);
  // Whole numbers up to 2^24 are exact in float32 however numpy reads the list.
  constexpr long long kLow = std::is_same_v<T, float> ? -(1LL << 24) : INT32_MIN;
  constexpr long long kHigh = std::is_same_v<T, float> ? 1LL << 24 : INT32_MAX;
  for (std::size_t i = 0; i < values.size(); ++i) {
    PyObject* item = items[i];
    if (PyLong_CheckExact(item)) {
      int overflow = 0;
      const long long whole = PyLong_AsLongLongAndOverflow(item, &overflow);
      if (overflow != 0 || whole < kLow || whole > kHigh) return false;
      values[i] = static_cast<T>(whole);
    } else if constexpr (std::is_same_v<T, float>) {
      if (!PyFloat_CheckExact(item)) return false;
      const double number = PyFloat_AS_DOUBLE(item);
      values[i] = static_cast<float>(number);
      if (std::isinf(values[i]) && !std::isinf(number)) return false;  // past float32: refused
    } else {
      return false;  // a float for int32: numpy's route decides whether it is whole
    }
  }
  return true;
}

}  // namespace

template <class T>
void exactFixed(py::handle value, const char* argument, std::span<T> values) {
  if (readPlainNumbers(value, values)) return;
  const py::array_t<T> list = exactList<T>(value, argument);
  if (static_cast<std::size_t>(list.size()) != values.size()) {
    refuse(argument, (std::to_string(values.size()) + " " + kDtypeName<T>).c_str(),
           "got " + std::to_string(list.size()));
  }
  std::copy_n(list.data(), values.size(), values.begin());
}

template py::array_t<int32_t> exactArray<int32_t>(py::handle, const char*);
template py::array_t<float> exactArray<float>(py::handle, const char*);
template py::array_t<int32_t> exactList<int32_t>(py::handle, const char*);
template py::array_t<float> exactList<float>(py::handle, const char*);
template void exactFixed<int32_t>(py::handle, const char*, std::span<int32_t>);
template void exactFixed<float>(py::handle, const char*, std::span<float>);

std::u16string textUnits(py::handle text) {
  PyObject* object = text.ptr();
  const Py_ssize_t length = PyUnicode_GET_LENGTH(object);
  const int kind = PyUnicode_KIND(object);
  const void* data = PyUnicode_DATA(object);
  std::u16string units;
  units.reserve(static_cast<std::size_t>(length));
  for (Py_ssize_t i = 0; i < length; ++i) {
    const Py_UCS4 c = PyUnicode_READ(kind, data, i);
    if (c < 0x10000) {
      units += static_cast<char16_t>(c);
    } else {
      units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return units;
}

py::str textObject(const std::u16string& units) {
  int byteOrder = -1;  // little-endian, as char16_t is here
  PyObject* text = PyUnicode_DecodeUTF16(reinterpret_cast<const char*>(units.data()),
                                         static_cast<Py_ssize_t>(units.size() * sizeof(char16_t)),
                                         "surrogatepass", &byteOrder);
  if (!text) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(text);
}
