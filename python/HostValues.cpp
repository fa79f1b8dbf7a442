#include "python/HostValues.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <type_traits>

namespace py = pybind11;

namespace {

template <class T>
constexpr const char* kDtypeName = std::is_same_v<T, float> ? "float32" : "int32";

// TypeError "<argument>: needs <needs>; <why>", where `needs` is e.g. "float32 values".
[[noreturn]] void refuse(const char* argument, const std::string& needs, const std::string& why) {
  throw py::type_error(std::string(argument) + ": needs " + needs + "; " + why);
}

// numpy's reading of `value`; TypeError when numpy cannot read it as an array. Running out
// of memory, and an interrupt, stay what they are.
py::array asArray(py::handle value, const char* argument, const char* needed) {
  try {
    return py::module_::import("numpy").attr("asarray")(value);
  } catch (py::error_already_set& error) {
    if (error.matches(PyExc_MemoryError) || !error.matches(PyExc_Exception)) throw;
    refuse(argument, std::string(needed) + " values",
           "got " + std::string(py::str(py::type::of(value).attr("__name__"))));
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
    refuse(argument, "int32 values", "a " + dtype + " array is not converted");
  }
  if (kind == 'f' && !numpy.attr("array_equal")(numpy.attr("trunc")(source), source).cast<bool>()) {
    refuse(argument, "int32 values",
           "the " + dtype + " array holds a value that is not a whole number");
  }
  if (kind != 'b' && !holdsOnly(source, low, high)) {
    refuse(argument, "int32 values", "the " + dtype + " array holds a value outside int32");
  }
  return source.attr("astype")(py::dtype::of<int32_t>());
}

py::array toFloat32(const py::array& source, const char* argument) {
  const py::object numpy = py::module_::import("numpy");
  const char kind = source.dtype().kind();
  const std::string dtype = py::str(source.dtype());
  if (kind != 'b' && kind != 'i' && kind != 'u' && kind != 'f') {
    refuse(argument, "float32 values", "a " + dtype + " array is not converted");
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
      refuse(argument, "float32 values", "the " + dtype + " array holds a value outside float32");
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
    refuse(argument, std::string(kDtypeName<T>) + " values",
           "a list of numbers has one dimension, not " + std::to_string(values.ndim()));
  }
  if (!(values.flags() & py::array::c_style)) {
    values = py::reinterpret_borrow<py::array_t<T>>(
        py::module_::import("numpy").attr("ascontiguousarray")(values));
  }
  return values;
}

namespace {

// A number of a fixed-length list as numpy holds it, by the dtype numpy gives it.
enum class Kind : std::uint8_t {
  Unread,  // not a number read here: numpy's route decides
  Bool,
  Int8,
  Int16,
  Int32,
  Int64,
  UInt8,
  UInt16,
  UInt32,
  UInt64,
  BigInt,  // a Python int past 64 bits, which numpy keeps as an object
  Float16,
  Float32,
  Float64,
};

// Sets of kinds, one bit each.
using Kinds = std::uint32_t;
constexpr Kinds bit(Kind kind) { return Kinds{1} << static_cast<unsigned>(kind); }
constexpr Kinds kWhole =
    bit(Kind::Bool) | bit(Kind::Int8) | bit(Kind::Int16) | bit(Kind::Int32) | bit(Kind::Int64);
constexpr Kinds kNatural =
    bit(Kind::UInt8) | bit(Kind::UInt16) | bit(Kind::UInt32) | bit(Kind::UInt64);
constexpr Kinds kNarrowFloats = bit(Kind::Float16) | bit(Kind::Float32);

// Whether numpy gives a list of these kinds float64 (or object) as its dtype, so that every
// number passes through float64 before astype(float32): a float64 or an int past 64 bits
// anywhere, float16 or float32 beside ints of 32 bits or more, uint64 beside a signed int.
bool throughFloat64(Kinds kinds) {
  constexpr Kinds kWideInts =
      bit(Kind::Int32) | bit(Kind::Int64) | bit(Kind::UInt32) | bit(Kind::UInt64);
  constexpr Kinds kSigned = kWhole & ~bit(Kind::Bool);
  const bool narrowFloats = (kinds & kNarrowFloats) != 0;
  return (kinds & (bit(Kind::BigInt) | bit(Kind::Float64))) != 0 ||
         (narrowFloats && (kinds & kWideInts) != 0) ||
         (!narrowFloats && (kinds & bit(Kind::UInt64)) != 0 && (kinds & kSigned) != 0);
}

// The kind of numpy's dtype kind letter and item size; Unread for the dtypes not read here.
Kind kindOfDtype(char letter, int size) {
  const auto bySize = [size](Kind one, Kind two, Kind four, Kind eight) {
    return size == 1 ? one : size == 2 ? two : size == 4 ? four : size == 8 ? eight : Kind::Unread;
  };
  switch (letter) {
    case 'b': return bySize(Kind::Bool, Kind::Unread, Kind::Unread, Kind::Unread);
    case 'i': return bySize(Kind::Int8, Kind::Int16, Kind::Int32, Kind::Int64);
    case 'u': return bySize(Kind::UInt8, Kind::UInt16, Kind::UInt32, Kind::UInt64);
    case 'f': return bySize(Kind::Unread, Kind::Float16, Kind::Float32, Kind::Float64);
    default: return Kind::Unread;  // long double is 'f' of 16; complex, objects, texts, times
  }
}

// numpy's type number of float16; pybind11 names them only up to NPY_VOID.
constexpr int kNpyHalf = 23;

// One number read: `whole` for bools and signed ints, `natural` for unsigned ones, `single` for
// float16 and float32 (exactly), `real` for float64 and for an int past 64 bits as float()
// rounds it (`pastFloat64` when it cannot).
struct Number {
  Kind kind = Kind::Unread;
  std::int64_t whole = 0;
  std::uint64_t natural = 0;
  float single = 0;
  double real = 0;
  bool pastFloat64 = false;
};

// float16 bits as float32, exactly; a signalling NaN stays signalling, as numpy converts it.
float halfToFloat(std::uint16_t half) {
  const std::uint32_t sign = static_cast<std::uint32_t>(half & 0x8000) << 16;
  const std::uint32_t exponent = (half >> 10) & 0x1f, fraction = half & 0x3ff;
  if (exponent == 0) {  // zero or subnormal: fraction * 2^-24 is exact in float32
    const float magnitude = std::ldexp(static_cast<float>(fraction), -24);
    return sign ? -magnitude : magnitude;
  }
  const std::uint32_t biased = exponent == 0x1f ? 0xff : exponent + 112;
  return std::bit_cast<float>(sign | biased << 23 | fraction << 13);
}

// An element of `kind` at `at` (any alignment), as numpy's arrays and scalars hold it.
Number readElement(const char* at, Kind kind) {
  Number number{kind};
  const auto element = [at]<class T>(T) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
  };
  switch (kind) {
    case Kind::Bool: number.whole = element(std::uint8_t{}) != 0; break;
    case Kind::Int8: number.whole = element(std::int8_t{}); break;
    case Kind::Int16: number.whole = element(std::int16_t{}); break;
    case Kind::Int32: number.whole = element(std::int32_t{}); break;
    case Kind::Int64: number.whole = element(std::int64_t{}); break;
    case Kind::UInt8: number.natural = element(std::uint8_t{}); break;
    case Kind::UInt16: number.natural = element(std::uint16_t{}); break;
    case Kind::UInt32: number.natural = element(std::uint32_t{}); break;
    case Kind::UInt64: number.natural = element(std::uint64_t{}); break;
    case Kind::Float16: number.single = halfToFloat(element(std::uint16_t{})); break;
    case Kind::Float32: number.single = element(float{}); break;
    case Kind::Float64: number.real = element(double{}); break;
    case Kind::BigInt:
    case Kind::Unread: break;
  }
  return number;
}

// A numpy scalar holds its value right after the object's header (numpy/arrayscalars.h).
struct ScalarObject {
  PyObject header;
  alignas(8) char value[8];
};
static_assert(offsetof(ScalarObject, value) == sizeof(PyObject));

// numpy's scalar types read here, by their exact type object; looked up once.
struct ScalarType {
  PyTypeObject* type;
  Kind kind;
};
std::span<const ScalarType> scalarTypes() {
  static std::array<ScalarType, 14> types;
  static std::size_t found = 0;  // set once the table is complete
  if (found == 0) {
    const py::module_ numpy = py::module_::import("numpy");
    std::size_t count = 0;
    // float64 first: numpy's default; then float32, the bridge's own.
    for (const char* name : {"double", "single", "half", "int_", "longlong", "intc", "short",
                             "byte", "uint", "ulonglong", "uintc", "ushort", "ubyte", "bool_"}) {
      const py::object type = numpy.attr(name);
      const py::dtype dtype = py::dtype::from_args(type);
      // numpy's types live as long as the process: the table keeps plain pointers.
      types[count++] = {reinterpret_cast<PyTypeObject*>(type.ptr()),
                        kindOfDtype(dtype.kind(), static_cast<int>(dtype.itemsize()))};
    }
    found = count;
  }
  return {types.data(), found};
}

// A Python int past int64 as numpy discovers it: uint64 when it fits, else an object, which
// becomes float64 as float() rounds it.
Number readLargeInt(PyObject* whole) {
  const unsigned long long natural = PyLong_AsUnsignedLongLong(whole);
  if (!PyErr_Occurred()) return {.kind = Kind::UInt64, .natural = natural};
  PyErr_Clear();
  const double real = PyLong_AsDouble(whole);
  if (real == -1.0 && PyErr_Occurred()) {
    if (!PyErr_ExceptionMatches(PyExc_OverflowError)) throw py::error_already_set();
    PyErr_Clear();
    return {.kind = Kind::BigInt, .pastFloat64 = true};
  }
  return {.kind = Kind::BigInt, .real = real};
}

// `item` as numpy reads it into an array: a Python float, int or bool, or a numpy scalar of a
// type above. Unread for anything else, subclasses of float and int included: numpy may read
// those through their own __float__.
Number readItem(PyObject* item) {
  if (PyFloat_CheckExact(item)) return {.kind = Kind::Float64, .real = PyFloat_AS_DOUBLE(item)};
  if (PyLong_CheckExact(item)) {
    int overflow = 0;
    const long long whole = PyLong_AsLongLongAndOverflow(item, &overflow);
    return overflow == 0 ? Number{.kind = Kind::Int64, .whole = whole} : readLargeInt(item);
  }
  if (PyBool_Check(item)) return {.kind = Kind::Bool, .whole = item == Py_True};
  for (const ScalarType& scalar : scalarTypes()) {
    if (Py_TYPE(item) == scalar.type) {
      return readElement(reinterpret_cast<const ScalarObject*>(item)->value, scalar.kind);
    }
  }
  return {};
}

// `number` as float32, rounded once from its own kind, as astype(float32) rounds an array of
// that kind.
float float32Of(const Number& number) {
  if (bit(number.kind) & kWhole) return static_cast<float>(number.whole);
  if (bit(number.kind) & kNatural) return static_cast<float>(number.natural);
  if (bit(number.kind) & kNarrowFloats) return number.single;
  return static_cast<float>(number.real);
}

// `number` as float32 after float64 held it: a whole number past 2**53 rounds twice, and a
// signalling NaN becomes quiet, its payload kept.
float float32ThroughFloat64(const Number& number) {
  if (bit(number.kind) & kWhole) return static_cast<float>(static_cast<double>(number.whole));
  if (bit(number.kind) & kNatural) return static_cast<float>(static_cast<double>(number.natural));
  if (bit(number.kind) & kNarrowFloats) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(number.single);
    return std::isnan(number.single) ? std::bit_cast<float>(bits | 0x400000u) : number.single;
  }
  return static_cast<float>(number.real);
}

// The shortest text that reads back as `real`, as Python prints it.
std::string numberText(double real) {
  char text[32];
  return {text, std::to_chars(text, text + sizeof text, real).ptr};
}

// Whether `number`, made `single`, was a finite float64 or int past float32's range (a float16
// or float32 cannot be).
bool pastFloat32(const Number& number, float single) {
  constexpr Kinds kWide = bit(Kind::Float64) | bit(Kind::BigInt);
  return number.pastFloat64 ||
         ((bit(number.kind) & kWide) != 0 && std::isinf(single) && !std::isinf(number.real));
}

// TypeError naming `argument`: `number`, read from `item`, is past float32's range.
[[noreturn]] void refusePast(const Number& number, py::handle item, const char* argument,
                             const char* needs) {
  const std::string what =
      number.pastFloat64 ? "an int of " + std::string(py::str(item.attr("bit_length")())) + " bits"
                         : numberText(number.real);
  refuse(argument, needs, what + " is outside float32");
}

// `real` as float32; TypeError naming `argument` for a finite number past float32's range.
float checkedFloat32(double real, const char* argument, const char* needs) {
  const float single = static_cast<float>(real);
  if (std::isinf(single) && !std::isinf(real)) {
    refusePast({.kind = Kind::Float64, .real = real}, py::handle(), argument, needs);
  }
  return single;
}

constexpr const char* kValues = "float32 values";

// Reads an exact list or tuple of numbers readItem reads; false, deciding nothing, for anything
// else. Host scripts pass these once per triangle, and numpy's set-up costs many times the
// copy. Each number is read once as it rounds from its own kind; only when numpy's dtype for
// the list is float64 and a number rounds otherwise through it (a whole number past 2**53, a
// signalling NaN) are they read again.
[[nodiscard]] bool readList(py::handle value, const char* argument, std::span<float> values) {
  PyObject* object = value.ptr();
  if (!PyList_CheckExact(object) && !PyTuple_CheckExact(object)) return false;
  if (PySequence_Fast_GET_SIZE(object) != static_cast<Py_ssize_t>(values.size())) return false;
  PyObject** items = PySequence_Fast_ITEMS(object);
  Kinds kinds = 0;
  bool roundsOtherwise = false;
  std::size_t past = values.size();  // the first number past float32: refused once all are read
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (PyFloat_CheckExact(items[i])) {  // the usual number, which rounds the same either way
      const double real = PyFloat_AS_DOUBLE(items[i]);
      values[i] = static_cast<float>(real);
      kinds |= bit(Kind::Float64);
      if (past == values.size() && std::isinf(values[i]) && !std::isinf(real)) past = i;
      continue;
    }
    const Number number = readItem(items[i]);
    if (number.kind == Kind::Unread) return false;
    kinds |= bit(number.kind);
    values[i] = float32Of(number);
    if (past == values.size() && pastFloat32(number, values[i])) past = i;
    roundsOtherwise =
        roundsOtherwise || std::bit_cast<std::uint32_t>(values[i]) !=
                               std::bit_cast<std::uint32_t>(float32ThroughFloat64(number));
  }
  if (past != values.size()) refusePast(readItem(items[past]), items[past], argument, kValues);
  if (roundsOtherwise && throughFloat64(kinds)) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      values[i] = float32ThroughFloat64(readItem(items[i]));
    }
  }
  return true;
}

// Each of values.size() elements of C type T, `stride` bytes apart from `data` (any alignment),
// converted by `convert`.
template <class T, class Convert>
void readElements(const char* data, Py_ssize_t stride, std::span<float> values, Convert convert) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    T element;
    std::memcpy(&element, data + static_cast<Py_ssize_t>(i) * stride, sizeof element);
    values[i] = convert(element);
  }
}

// Reads a one-dimensional numpy array (or subclass) of values.size() numbers of a dtype
// readElement reads, in native byte order, strides and all; false, deciding nothing, for
// anything else.
[[nodiscard]] bool readArray(py::handle value, const char* argument, std::span<float> values) {
  if (!py::detail::npy_api::get().PyArray_Check_(value.ptr())) return false;
  const auto* array = py::detail::array_proxy(value.ptr());
  if (array->nd != 1 || array->dimensions[0] != static_cast<Py_ssize_t>(values.size())) {
    return false;
  }
  const auto* dtype = py::detail::array_descriptor_proxy(array->descr);
  constexpr char kNative = PY_LITTLE_ENDIAN ? '<' : '>';
  if (dtype->byteorder != '=' && dtype->byteorder != '|' && dtype->byteorder != kNative) {
    return false;
  }
  // Only numpy's own types: a user dtype may share a kind letter and size.
  if (dtype->type_num > py::detail::npy_api::NPY_DOUBLE_ && dtype->type_num != kNpyHalf) {
    return false;
  }
  const Kind kind = kindOfDtype(dtype->kind, dtype->elsize);
  const char* data = array->data;
  const Py_ssize_t stride = array->strides[0];
  // The host's usual dtypes without the per-element choices of the others.
  if (kind == Kind::Float32) {
    readElements<float>(data, stride, values, [](float single) { return single; });
  } else if (kind == Kind::Float64) {
    readElements<double>(data, stride, values, [argument](double real) {
      return checkedFloat32(real, argument, kValues);
    });
  } else if (kind != Kind::Unread) {  // ints, bools and halves, all inside float32's range
    for (std::size_t i = 0; i < values.size(); ++i) {
      values[i] = float32Of(readElement(data + static_cast<Py_ssize_t>(i) * stride, kind));
    }
  } else {
    return false;
  }
  return true;
}

}  // namespace

void exactFixed(py::handle value, const char* argument, std::span<float> values) {
  if (readList(value, argument, values) || readArray(value, argument, values)) return;
  const py::array_t<float> list = exactList<float>(value, argument);
  if (static_cast<std::size_t>(list.size()) != values.size()) {
    refuse(argument, std::to_string(values.size()) + " float32 values",
           "got " + std::to_string(list.size()));
  }
  std::copy_n(list.data(), values.size(), values.begin());
}

bool exactFloat(py::handle value, bool convert, const char* argument, float& number) {
  constexpr const char* kNeeds = "a float32 value";
  py::detail::make_caster<double> real;
  if (real.load(value, convert)) {
    number = checkedFloat32(static_cast<double>(real), argument, kNeeds);
    return true;
  }
  // pybind11's conversion fails on an int past float64 as on a non-number: that one is refused
  // as past float32.
  if (convert && PyLong_Check(value.ptr())) {
    const Number whole = readLargeInt(value.ptr());
    if (whole.pastFloat64) refusePast(whole, value, argument, kNeeds);
  }
  return false;
}

template py::array_t<int32_t> exactArray<int32_t>(py::handle, const char*);
template py::array_t<float> exactArray<float>(py::handle, const char*);
template py::array_t<int32_t> exactList<int32_t>(py::handle, const char*);
template py::array_t<float> exactList<float>(py::handle, const char*);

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
