// Exceptions of the key-value storage.
#pragma once

#include <stdexcept>

namespace ara::per {

/// Base of every exception the key-value storage throws.
class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The storage folder does not exist and cannot be made, or opening was refused.
class ExceptionStorageLocationNotFound : public Exception {
public:
    using Exception::Exception;
};

/// A value was asked for as another kind, or beyond its stored size; or a value cannot be stored.
class ExceptionLogicError : public Exception {
public:
    using Exception::Exception;
};

/// The storage file could not be read or written.
class ExceptionPhysicalStorageError : public Exception {
public:
    using Exception::Exception;
};

/// The storage file or the initial-data file is not a valid storage file.
class ExceptionDamagedFile : public Exception {
public:
    using Exception::Exception;
};

}  // namespace ara::per
