/* Basic types, object handles and the utility context shared by every module of the library. */
#ifndef UTTYPES_H
#define UTTYPES_H

#include <stddef.h>
#include <stdint.h>

typedef struct utErrList_s utErrList_o;
typedef struct utMem_s utMem_o;
typedef struct utSem_s utSem_o;
typedef struct utList_s utList_o;
typedef struct utIO_s utIO_o;
typedef struct utHeap_s utHeap_o;
typedef struct utTime_s utTime_o;

/* The four handles that every create operation copies into its object. */
typedef struct utUtilities_s {
    utErrList_o *hErrList; /* receives the errors of objects made with this context, or NULL */
    utMem_o *hMem;         /* memory of objects made with this context (required) */
    utSem_o *hSem;         /* lock of objects made with this context, or NULL: no locking */
    void *pSpare;          /* copied, never used */
} utUtilities_t;

#endif
