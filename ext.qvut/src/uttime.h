/* Time objects and the conversion between seconds since 1970 and calendar records. */
#ifndef UTTIME_H
#define UTTIME_H

#include "uttypes.h"

#define UT_TIME_SIGNATURE 0xB5C3u
#define UT_TIME_TYPE_UTC 1u
#define UT_TIME_TYPE_LOCAL 2u

#define UT_TIME_BAD_OBJECT 0x4800u
#define UT_TIME_NULL_ZONE 0x4801u
#define UT_TIME_NULL_DAYLIGHT 0x4802u
#define UT_TIME_NULL_UTC 0x4803u
#define UT_TIME_NULL_DATETIME 0x4804u
#define UT_TIME_BAD_DATETIME 0x4805u

/* The signature is set on creation and cleared on destruction; each function that takes an
   existing object checks it first. */
struct utTime_s {
    uint16_t ui16Signature;
    utUtilities_t utilities;
    /* Seconds since 1970, without zone or daylight saving. */
    uint32_t ui32UTC;
    /* Seconds added to UTC for local time, negative when local time is behind. */
    int32_t i32Zone;
    /* Zero is off; any other value adds 3600 seconds to the zone. */
    uint8_t ui8Daylight;
};

/* utSecondsToDateTime fills every field; utDateTimeToSeconds reads only those from second to year. */
typedef struct utDateTime_s {
    int32_t i32Second;
    int32_t i32Minute;
    int32_t i32Hour;
    int32_t i32Day;
    int32_t i32Month;
    int32_t i32Year;
    int32_t i32Weekday;   /* 1 = Sunday ... 7 = Saturday */
    int32_t i32DayOfYear;
    /* Starts at 1 and rises each Sunday, so it reaches 6 when a 31-day month begins on a Friday. */
    int32_t i32WeekOfMonth;
    int32_t i32WeekOfYear;
} utDateTime_t;

int32_t utTimeCreate(utTime_o **phTime, const utUtilities_t *pUtilities, int32_t i32Zone, int32_t i32Daylight);
int32_t utTimeDestroy(utTime_o *hTime);
int32_t utTimeSetZone(utTime_o *hTime, int32_t i32Zone);
int32_t utTimeGetZone(utTime_o *hTime, int32_t *pi32Zone);
int32_t utTimeSetDaylight(utTime_o *hTime, int32_t i32Daylight);
int32_t utTimeGetDaylight(utTime_o *hTime, int32_t *pi32Daylight);
int32_t utTimeSetUTC(utTime_o *hTime, const uint32_t *pui32UTC);
int32_t utTimeGetUTC(utTime_o *hTime, uint32_t *pui32UTC);
int32_t utDateTimeToUTC(utTime_o *hTime, const utDateTime_t *pDateTime);
int32_t utUTCToDateTime(utTime_o *hTime, uint32_t ui32Type, utDateTime_t *pDateTime);
int32_t utSecondsToDateTime(const uint32_t *pui32Seconds, utDateTime_t *pDateTime, utErrList_o *hErrList);
int32_t utDateTimeToSeconds(const utDateTime_t *pDateTime, uint32_t *pui32Seconds, utErrList_o *hErrList);

#endif
