/*
 * Turns Python arguments into the checked values and views that the gatherers use, and raises the
 * module's Python errors when they do not fit. Integers pass through `toInt64`, which `toInt32`
 * and `toAddress` narrow further, while `convertToInt64` accepts any numeric object for values
 * taken item by item. Arrays are checked for native element type and one dimension, then read
 * through strided views that keep numpy's byte strides. Fresh results come from `zeroArray`, which
 * also asks the kernel to back large arrays with huge, already-faulted pages.
 */
#include "meshgather/py_support.h"

#include <sys/mman.h>
#include <unistd.h>

#include <limits>

namespace zelk {

// An exact or subclassed int passes through with a new reference. Because bool is an int subclass,
// True is read as 1 here, unlike in `toInt64`.
bool convertToInt64(PyObject* obj, const char* name, std::int64_t& out) {
  PyRef number;
  if (PyLong_Check(obj)) {
    number.reset(Py_NewRef(obj));
  } else {
    PyNumberMethods* nb = Py_TYPE(obj)->tp_as_number;
    // The object is accepted if its type offers `__int__` or `__index__`, but str, bytes and
    // bytearray are refused outright, even where a subclass adds such a method.
    const bool convertible = nb && (nb->nb_int || nb->nb_index) && !PyUnicode_Check(obj) &&
                             !PyBytes_Check(obj) && !PyByteArray_Check(obj);
    if (!convertible) {
      PyErr_Format(PyExc_TypeError, "%s must be an integer, not %.100s", name,
                   Py_TYPE(obj)->tp_name);
      return false;
    }
    // PyLong_AsLongLong no longer falls back to __int__, so convert explicitly.
    number.reset(PyNumber_Long(obj));
    if (!number) return false;
  }
  // A value outside the signed 64-bit range sets OverflowError, and -1 together with a pending
  // error is how that failure is told apart from a real -1.
  const long long value = PyLong_AsLongLong(number.get());
  if (value == -1 && PyErr_Occurred()) return false;
  out = value;
  return true;
}

bool toInt64(PyObject* obj, const char* name, std::int64_t& out) {
  // bool and numpy's bool scalars have `__index__`, so they are refused explicitly. Types without
  // `__index__`, such as float, fail the PyIndex_Check and get the same TypeError.
  if (PyBool_Check(obj) || PyArray_IsScalar(obj, Bool) || !PyIndex_Check(obj)) {
    PyErr_Format(PyExc_TypeError, "%s must be an int, not %.100s", name, Py_TYPE(obj)->tp_name);
    return false;
  }
  PyRef number(PyNumber_Index(obj));
  if (!number) return false;
  const long long value = PyLong_AsLongLong(number.get());
  if (value == -1 && PyErr_Occurred()) return false;
  out = value;
  return true;
}

bool toAddress(PyObject* obj, std::uint64_t& out) {
  std::int64_t value = 0;
  if (!toInt64(obj, "mesh_ptr", value)) return false;
  // Addresses are read as signed 64-bit values, so zero and negatives are the only invalid values
  // left to refuse here.
  if (value <= 0) {
    PyErr_SetString(PyExc_ValueError,
                    value == 0 ? "mesh_ptr is a null address" : "mesh_ptr is a negative address");
    return false;
  }
  out = static_cast<std::uint64_t>(value);
  return true;
}

bool toInt32(PyObject* obj, const char* name, std::int32_t& out) {
  std::int64_t wide = 0;
  if (!toInt64(obj, name, wide)) return false;
  // For example, 2**31 passes `toInt64` but fails here with OverflowError, while -2**31 is
  // accepted.
  if (wide < std::numeric_limits<std::int32_t>::min() ||
      wide > std::numeric_limits<std::int32_t>::max()) {
    PyErr_Format(PyExc_OverflowError, "%s does not fit a signed 32-bit integer", name);
    return false;
  }
  out = static_cast<std::int32_t>(wide);
  return true;
}

bool checkArray(PyObject* obj, const char* name, int npyType, PyArrayObject*& out) {
  out = nullptr;
  // None is a success with `out` left null, so every caller must handle a null array itself.
  if (obj == Py_None) return true;
  if (!PyArray_Check(obj)) {
    PyErr_Format(PyExc_TypeError, "%s must be a numpy.ndarray or None, not %.100s", name,
                 Py_TYPE(obj)->tp_name);
    return false;
  }
  auto* a = reinterpret_cast<PyArrayObject*>(obj);
  // Byte-swapped arrays are refused, because the views read elements in native byte order. The
  // error message shows the expected descriptor next to the actual one.
  if (PyArray_TYPE(a) != npyType || !PyArray_ISNOTSWAPPED(a)) {
    PyRef expected(reinterpret_cast<PyObject*>(PyArray_DescrFromType(npyType)));
    PyErr_Format(PyExc_ValueError, "%s must have element type %S, not %S", name, expected.get(),
                 reinterpret_cast<PyObject*>(PyArray_DESCR(a)));
    return false;
  }
  // Strides are not checked, so non-contiguous 1-D arrays are accepted, and readers go through
  // `int32View`'s byte stride.
  if (PyArray_NDIM(a) != 1) {
    PyErr_Format(PyExc_ValueError, "%s must have one dimension, not %d", name, PyArray_NDIM(a));
    return false;
  }
  out = a;
  return true;
}

StridedInt32 int32View(PyArrayObject* a) {
  if (!a) return {};
  // The stride is numpy's stride for dimension 0, in bytes, and it may be negative or larger than
  // the element size.
  return {static_cast<const char*>(PyArray_DATA(a)), PyArray_STRIDE(a, 0), PyArray_DIM(a, 0)};
}

bool normalRowsOf(PyObject* splitNormals, PyRef& holder, NormalRows& rows) {
  // The reshape is called as a Python method, so any object with a compatible `reshape` works, and
  // its own exceptions (such as None having no `reshape`) propagate unchanged.
  holder.reset(PyObject_CallMethod(splitNormals, "reshape", "ii", -1, 3));
  if (!holder) return false;
  if (!PyArray_Check(holder.get())) {
    PyErr_SetString(PyExc_TypeError, "split_normals.reshape(-1, 3) did not give a numpy.ndarray");
    return false;
  }
  auto* a = reinterpret_cast<PyArrayObject*>(holder.get());
  // The reshaped result may be a view with arbitrary strides, so only its type, byte order and
  // shape are checked here.
  if (PyArray_TYPE(a) != NPY_FLOAT32 || !PyArray_ISNOTSWAPPED(a) || PyArray_NDIM(a) != 2 ||
      PyArray_DIM(a, 1) != 3) {
    PyErr_SetString(PyExc_ValueError, "split_normals must give float32 rows of three values");
    return false;
  }
  // The view keeps both the row and column byte strides, and the raw gatherer picks a packed
  // kernel when the column stride equals sizeof(float).
  rows = {static_cast<const char*>(PyArray_DATA(a)), PyArray_STRIDE(a, 0), PyArray_STRIDE(a, 1),
          PyArray_DIM(a, 0)};
  return true;
}

namespace {

// A large fresh result arrives as untouched zero pages. Asking for huge pages and faulting
// them in one call costs a fraction of one fault per 4 KiB page as the gather first writes
// them, most of all in virtual machines (numpy asks the same for its own large arrays). Best
// effort: kernels without either refuse, and the pages fault as usual.
void prefault(PyArrayObject* a) {
  // The 2 MiB span is rounded inward at both ends. For example, an array from offset 3 MiB to 13
  // MiB gets huge-page advice for 4 MiB to 12 MiB, and an array that covers no whole aligned 2 MiB
  // span gets none.
  constexpr std::uintptr_t kHuge = std::uintptr_t{1} << 21;
  const auto begin = reinterpret_cast<std::uintptr_t>(PyArray_DATA(a));
  const std::uintptr_t end = begin + static_cast<std::uintptr_t>(PyArray_NBYTES(a));
#ifdef MADV_HUGEPAGE
  const std::uintptr_t hugeFirst = (begin + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t hugeLast = end & ~(kHuge - 1);
  if (hugeLast > hugeFirst)
    madvise(reinterpret_cast<void*>(hugeFirst), hugeLast - hugeFirst, MADV_HUGEPAGE);
#endif
#ifdef MADV_POPULATE_WRITE
  // The populate range is rounded inward to whole pages, so no page shared with neighbouring
  // memory is touched.
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const std::uintptr_t first = (begin + page - 1) / page * page;
  const std::uintptr_t last = end / page * page;
  // Only ranges of at least 4 MiB of whole pages are populated, and the result of madvise is
  // ignored, so a refusal leaves the pages to fault one by one.
  if (last > first && last - first >= 2 * kHuge)
    madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#endif
}

}  // namespace

PyArrayObject* zeroArray(std::int64_t count, int npyType) {
  npy_intp dims[1] = {static_cast<npy_intp>(count)};
  // Prefaulting runs only when the allocation succeeded, and a null return leaves numpy's error
  // pending.
  auto* a = reinterpret_cast<PyArrayObject*>(PyArray_ZEROS(1, dims, npyType, 0));
  if (a) prefault(a);
  return a;
}

PyObject* raiseOutOfBounds() {
  // This returns null so that callers can write `return raiseOutOfBounds();`, and the message text
  // is fixed.
  PyErr_SetString(PyExc_IndexError, "Error: Index is out of bounds!");
  return nullptr;
}

// This returns null so that callers can raise and return in one statement.
PyObject* raiseValue(const char* message) {
  PyErr_SetString(PyExc_ValueError, message);
  return nullptr;
}

}  // namespace zelk
