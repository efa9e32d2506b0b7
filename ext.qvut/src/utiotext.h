/* Error texts shared by the I/O object's modules. */
#ifndef UTIOTEXT_H
#define UTIOTEXT_H

extern const char kIOValidationFailed[];   /* "I/O object validation failed" */
extern const char kIOReadCallbackError[];  /* "ReadFunction callback error" */
extern const char kIOWriteCallbackError[]; /* "WriteFunction callback error" */

#endif
