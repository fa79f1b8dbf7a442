#pragma once
// How the host's Python values become the bridge's, in one place:
// - text: a str becomes UTF-16 code unit by code unit; a lone surrogate ("\ud800") passes
//   through as the unit it is, and such units come back to Python the same way;
// - arrays and lists of any length (HostArray, HostList): taken in place when they already
//   have the dtype the bridge reads, and converted only when every value converts exactly;
//   otherwise TypeError names the argument and the dtype it needs (exactArray);
// - float32 lists of a fixed length (HostFixed: transforms, cameras, a triangle's corners):
//   every number float32 can hold is taken, each value the float32 that numpy's
//   astype(float32) makes of numpy's own reading of the list; infinity and NaN are values. A
//   finite value past float32's range raises TypeError naming the argument and float32, and so
//   does a list of another length;
// - single float32 numbers (HostFloat): whatever pybind11's float conversion takes, through
//   float64 as it rounds them; infinity and NaN are values, and a finite value past float32's
//   range raises TypeError naming the argument and float32. double parameters stay with
//   pybind11's own conversion.
// The text conversion replaces pybind11's own for std::u16string: every python/ source must
// see it before it binds a function, so ModuleParts.h includes this header.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>

// An argument's name as a template argument, so that its conversion can name it.
template <std::size_t N>
struct ArgName {
  char text[N];
  constexpr ArgName(const char (&name)[N]) { std::copy_n(name, N, text); }
};

// `value` as a numpy array of int32 or float32 (T), in place when it is one already, else
// converted: int32 takes whole numbers inside int32's range from integer, boolean and floating
// arrays; float32 takes integer and boolean arrays, and floating arrays whose values stay
// inside float32's range (rounded to the nearest float32, as a float argument is). Anything
// else (a fraction or an out-of-range value for int32, complex numbers, texts, objects) raises
// TypeError naming `argument`. Lists and other array-likes are read as numpy reads them.
template <class T>
pybind11::array_t<T> exactArray(pybind11::handle value, const char* argument);

// An ndarray argument of dtype T named Name: the array as exactArray gives it (any shape and
// strides; the body checks its dimensions).
template <class T, ArgName Name>
struct HostArray {
  pybind11::array_t<T> array;
};

// A list argument of numbers T named Name, as one contiguous run the bridge reads in place.
// Any one-dimensional sequence or array converts as exactArray says; other shapes raise
// TypeError.
template <class T, ArgName Name>
struct HostList {
  pybind11::array_t<T> array;
  operator std::span<const T>() const {
    return {array.data(), static_cast<std::size_t>(array.size())};
  }
};

// The contiguous one-dimensional form of a list argument; TypeError naming `argument` else.
template <class T>
pybind11::array_t<T> exactList(pybind11::handle value, const char* argument);

// A list argument of exactly N float32 numbers named Name (T is float: the bridge's transforms,
// cameras and corners), converted as exactFixed says.
template <class T, std::size_t N, ArgName Name>
struct HostFixed {
  static_assert(std::is_same_v<T, float>, "fixed-length lists hold float32 values");
  std::array<T, N> values;
  operator const std::array<T, N>&() const { return values; }
};

// Fills `values` from a list argument of exactly values.size() numbers, each value the float32
// that numpy.asarray(value).astype(float32) gives. Read here, without numpy's set-up:
// - a list or tuple of Python floats, ints of any size, bools and numpy scalars (bool_, the
//   integer types, float16, float32, float64). Its numbers are first read into the dtype numpy
//   gives the list: a whole number past 2**53 rounds once to float32 where that dtype is int64
//   or uint64, and twice, through float64, where it is float64 (beside a float, or uint64
//   beside a signed int); ints past 64 bits, which numpy keeps as objects, round through
//   float64 as float() does;
// - a one-dimensional numpy array, strides and all, of a bool, integer, float16, float32 or
//   float64 dtype in native byte order.
// A finite value past float32's range raises TypeError "<argument>: needs float32 values; 1e+40
// is outside float32" (an int past float64: "an int of N bits is outside float32"); infinity
// and NaN are values. Anything else (another sequence, a list subclass, a Decimal, Fraction,
// str or complex item, a float or int subclass but numpy.float64, an object, long double or
// byte-swapped array, another shape) goes through exactList with its messages, and a list of
// another length raises TypeError "<argument>: needs N float32 values; got M".
void exactFixed(pybind11::handle value, const char* argument, std::span<float> values);

// A float32 argument named Name. It takes what pybind11's float conversion takes (a Python float,
// or anything with __float__ or __index__: ints of any size, bools, numpy scalars, a numpy
// array of one element, Decimal, Fraction), each made float64 first as that conversion does
// (so a whole number past 2**53 rounds twice, unlike in a fixed list of whole numbers). A finite
// value past float32's range raises TypeError "<argument>: needs a float32 value; 1e+40 is
// outside float32" (an int past float64: "an int of N bits is outside float32"); infinity and
// NaN are values; anything else gets pybind11's TypeError for incompatible arguments.
template <ArgName Name>
struct HostFloat {
  float value;
  operator float() const { return value; }
};

// `value` as HostFloat converts it into `number`; false, with no error set, when it is not a
// number at all (pybind11 then reports the call's arguments as incompatible).
bool exactFloat(pybind11::handle value, bool convert, const char* argument, float& number);

// UTF-16 units of a str, one per code point below U+10000 (lone surrogates included) and a
// pair above.
std::u16string textUnits(pybind11::handle text);
// A str of UTF-16 units; lone surrogates stay lone surrogates.
pybind11::str textObject(const std::u16string& units);

namespace pybind11::detail {

template <>
class type_caster<std::u16string> {
public:
  PYBIND11_TYPE_CASTER(std::u16string, const_name("str"));

  bool load(handle source, bool /*convert*/) {
    if (!source || !PyUnicode_Check(source.ptr())) return false;  // str only: not bytes or None
    value = textUnits(source);
    return true;
  }
  static handle cast(const std::u16string& units, return_value_policy, handle) {
    return textObject(units).release();
  }
};

template <class T, ArgName Name>
struct type_caster<HostArray<T, Name>> {
  using Value = HostArray<T, Name>;
  PYBIND11_TYPE_CASTER(Value, handle_type_name<array_t<T>>::name);

  bool load(handle source, bool /*convert*/) {
    value.array = exactArray<T>(source, Name.text);
    return true;
  }
};

template <class T, ArgName Name>
struct type_caster<HostList<T, Name>> {
  using Value = HostList<T, Name>;
  PYBIND11_TYPE_CASTER(Value, const_name("List[") + make_caster<T>::name + const_name("]"));

  bool load(handle source, bool /*convert*/) {
    value.array = exactList<T>(source, Name.text);
    return true;
  }
};

// Named as pybind11 names a std::array argument, so the signatures host scripts see stay as
// they are.
template <class T, std::size_t N, ArgName Name>
struct type_caster<HostFixed<T, N, Name>> {
  using Value = HostFixed<T, N, Name>;
  PYBIND11_TYPE_CASTER(Value, const_name("List[") + make_caster<T>::name + const_name("[") +
                                  const_name<N>() + const_name("]]"));

  bool load(handle source, bool /*convert*/) {
    exactFixed(source, Name.text, value.values);
    return true;
  }
};

// Named "float" as pybind11 names a float argument.
template <ArgName Name>
struct type_caster<HostFloat<Name>> {
  using Value = HostFloat<Name>;
  PYBIND11_TYPE_CASTER(Value, const_name("float"));

  bool load(handle source, bool convert) {
    return exactFloat(source, convert, Name.text, value.value);
  }
};

}  // namespace pybind11::detail
