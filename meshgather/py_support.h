// Python and numpy plumbing shared by the module's functions: argument conversion with the
// module's error rules, array views and the out-of-bounds error.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#define PY_ARRAY_UNIQUE_SYMBOL zelk_ARRAY_API
#ifndef ZELK_IMPORTS_NUMPY
#define NO_IMPORT_ARRAY
#endif
#include <numpy/arrayobject.h>

#include <cstdint>

#include "meshgather/tri_layout.h"

namespace zelk {

// Owns one reference; released on scope exit.
class PyRef {
public:
  PyRef() = default;
  explicit PyRef(PyObject* o) : obj_(o) {}
  PyRef(const PyRef&) = delete;
  PyRef& operator=(const PyRef&) = delete;
  ~PyRef() { Py_XDECREF(obj_); }
  PyObject* get() const { return obj_; }
  PyObject* release() {
    PyObject* o = obj_;
    obj_ = nullptr;
    return o;
  }
  void reset(PyObject* o) {
    Py_XDECREF(obj_);
    obj_ = o;
  }
  explicit operator bool() const { return obj_ != nullptr; }

private:
  PyObject* obj_ = nullptr;
};

// An address or a count: a Python int, or an integer type that says it is one (`__index__`, as
// numpy's integer scalars), as a signed 64-bit value. A float, a bool or text would be a silent
// guess (1.9 read as address 1, True as count 1): TypeError naming `name`. Too wide:
// OverflowError. Returns false with the error set.
[[nodiscard]] bool toInt64(PyObject* obj, const char* name, std::int64_t& out);

// The same, to a signed 32-bit value (OverflowError outside that range).
[[nodiscard]] bool toInt32(PyObject* obj, const char* name, std::int32_t& out);

// `mesh_ptr`: toInt64, then a negative or null address is a ValueError.
[[nodiscard]] bool toAddress(PyObject* obj, std::uint64_t& out);

// A value the host or the caller hands over as an item (a material, corner or vertex index of
// the interface gatherer): an int, or any object with an integer conversion (a float is
// truncated towards zero), as a signed 64-bit value. Text is refused even though int() would
// parse it.
[[nodiscard]] bool convertToInt64(PyObject* obj, const char* name, std::int64_t& out);

// A numpy array of native element type `npyType` with one dimension, or None (out = nullptr).
// Neither array nor None: TypeError naming `name`; wrong type or dimensions: ValueError.
[[nodiscard]] bool checkArray(PyObject* obj, const char* name, int npyType, PyArrayObject*& out);

// Element count of an optional array (0 for None).
inline std::int64_t lengthOf(PyArrayObject* a) { return a ? PyArray_DIM(a, 0) : 0; }

// A strided view of a checked 1-D int32 array (empty for None).
StridedInt32 int32View(PyArrayObject* a);

// `split_normals` reshaped into rows of three through its own `reshape`, so that None or a
// length that is not a multiple of three fail with the reshape's exception. The result must
// be a 2-D native float32 array of three columns (else TypeError / ValueError). `holder` keeps
// the reshaped array alive while `rows` is used.
[[nodiscard]] bool normalRowsOf(PyObject* splitNormals, PyRef& holder, NormalRows& rows);

// A new zero-filled 1-D array of `count` elements of `npyType`.
PyArrayObject* zeroArray(std::int64_t count, int npyType);

// Raises IndexError "Error: Index is out of bounds!" and returns null.
PyObject* raiseOutOfBounds();

// Raises ValueError with `message` and returns null.
PyObject* raiseValue(const char* message);

}  // namespace zelk
