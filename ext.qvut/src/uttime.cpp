/* Time objects and the conversion between seconds since 1970-01-01 00:00 UTC and calendar records. */
#include "uttime.h"

#include <string.h>

#include "uterr.h"
#include "utmemory.h"

#define UT_TIME_SECONDS_PER_DAY 86400
#define UT_TIME_SECONDS_PER_HOUR 3600
#define UT_TIME_EPOCH_YEAR 1970
// Equals utTimeLeaps(1969): 492 - 19 + 4 = 477. Subtracting it makes 1 January 1970 day 0.
#define UT_TIME_LEAPS_1969 477

static const char kBadObject[] = "Invalid time object";
static const char kBadValues[] = "Invalid DateTime structure values";

/* Days before the first of each month: leap years, other years. */
static const int32_t kCumulativeDays[2][12] = {
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335},
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
};

static int utTimeIsLeap(int64_t i64Year)
{
    return (i64Year % 400 == 0) || (i64Year % 4 == 0 && i64Year % 100 != 0);
}

static const int32_t *utTimeRow(int64_t i64Year)
{
    return kCumulativeDays[utTimeIsLeap(i64Year) ? 0 : 1];
}

// Counts the leap years from year 1 through n. Callers pass the year before the one they want,
// since a year's own leap day comes after its 1 January.
static int64_t utTimeLeaps(int64_t n)
{
    return n / 4 - n / 100 + n / 400;
}

/* Day number of 1 January of 1970 + y. */
static int64_t utTimeYearStart(int64_t y)
{
    return y * 365 + utTimeLeaps(UT_TIME_EPOCH_YEAR - 1 + y) - UT_TIME_LEAPS_1969;
}

/* Weekday index, 0 = Sunday, of a day number (day 0 was a Thursday). */
static int32_t utTimeWeekdayIndex(int64_t i64Day)
{
    // The day must not be below -4, or % would give a negative index; the callers pass first days
    // of months and years from 1970 on.
    return (int32_t)((i64Day + 4) % 7);
}

// Finds the year from the day number, then the month and day from the day of year. The record
// stays untouched when the seconds pointer is NULL.
int32_t utSecondsToDateTime(const uint32_t *pui32Seconds, utDateTime_t *pDateTime, utErrList_o *hErrList)
{
    if (pui32Seconds == NULL) {
        return UT_ERR(hErrList, UT_TIME_NULL_UTC, "UTC time pointer is NULL");
    }
    if (pDateTime == NULL) {
        return UT_ERR(hErrList, UT_TIME_NULL_DATETIME, "DateTime structure pointer is NULL");
    }
    uint32_t s = *pui32Seconds;
    int64_t i64Days = s / UT_TIME_SECONDS_PER_DAY;
    // Day 0 gives 5, a Thursday; day 2 gives remainder 0, which becomes 7 for Saturday.
    int32_t i32Weekday = (int32_t)((i64Days + 5) % 7);
    pDateTime->i32Weekday = i32Weekday == 0 ? 7 : i32Weekday;
    // No year is shorter than 365 days, so this estimate is never too low and the loop only steps
    // back. Day 1460 gives 4, but 1974 starts at day 1461, so y drops to 3 and the day of year is
    // 1460 - 1096 + 1 = 365.
    int64_t y = i64Days / 365;
    while (utTimeYearStart(y) > i64Days) {
        --y;
    }
    int64_t i64YearStart = utTimeYearStart(y);
    pDateTime->i32Year = (int32_t)(UT_TIME_EPOCH_YEAR + y);
    pDateTime->i32DayOfYear = (int32_t)(i64Days - i64YearStart + 1);
    const int32_t *pRow = utTimeRow(pDateTime->i32Year);
    int32_t i32Month = 12;
    // Walks back from December to the last month with fewer days before it than the day of year.
    // Day 60 stops at February in a leap year (31 < 60, day 29), at March in another (59 < 60, day
    // 1).
    while (i32Month > 1 && pRow[i32Month - 1] >= pDateTime->i32DayOfYear) {
        --i32Month;
    }
    pDateTime->i32Month = i32Month;
    pDateTime->i32Day = pDateTime->i32DayOfYear - pRow[i32Month - 1];
    pDateTime->i32Hour = (int32_t)((s % UT_TIME_SECONDS_PER_DAY) / UT_TIME_SECONDS_PER_HOUR);
    pDateTime->i32Minute = (int32_t)((s % UT_TIME_SECONDS_PER_HOUR) / 60);
    pDateTime->i32Second = (int32_t)(s % 60);
    // Weeks start on Sunday and week 1 holds the 1st, however short it is. January 1970 began on a
    // Thursday, index 4, so the 3rd gives (2 + 4) / 7 + 1 = 1 and the 4th (3 + 4) / 7 + 1 = 2.
    int32_t i32MonthFirst = utTimeWeekdayIndex(i64Days - (pDateTime->i32Day - 1));
    int32_t i32YearFirst = utTimeWeekdayIndex(i64YearStart);
    pDateTime->i32WeekOfMonth = (pDateTime->i32Day - 1 + i32MonthFirst) / 7 + 1;
    pDateTime->i32WeekOfYear = (pDateTime->i32DayOfYear - 1 + i32YearFirst) / 7 + 1;
    return 0;
}

// Reads only the year, month, day, hour, minute and second; the weekday, day of year and week
// fields are ignored. The output is written only on success.
int32_t utDateTimeToSeconds(const utDateTime_t *pDateTime, uint32_t *pui32Seconds, utErrList_o *hErrList)
{
    if (pDateTime == NULL) {
        return UT_ERR(hErrList, UT_TIME_NULL_DATETIME, "DateTime structure pointer is NULL");
    }
    if (pui32Seconds == NULL) {
        return UT_ERR(hErrList, UT_TIME_NULL_UTC, "UTC time pointer is NULL");
    }
    const utDateTime_t *d = pDateTime;
    if (d->i32Month < 1 || d->i32Month > 12 || d->i32Hour < 0 || d->i32Hour > 23 || d->i32Minute < 0 ||
        d->i32Minute > 59 || d->i32Second < 0 || d->i32Second > 59) {
        return UT_ERR(hErrList, UT_TIME_BAD_DATETIME, kBadValues);
    }
    int64_t y = (int64_t)d->i32Year - UT_TIME_EPOCH_YEAR;
    // The day counts from 1, hence the extra 1 subtracted with the leap years. 1 March 1972 gives
    // 1 + 730 + 477 - 478 + 60 = 790.
    int64_t i64Days = d->i32Day + y * 365 + utTimeLeaps(UT_TIME_EPOCH_YEAR - 1 + y) - (UT_TIME_LEAPS_1969 + 1) +
                      utTimeRow(d->i32Year)[d->i32Month - 1];
    int64_t i64Seconds = i64Days * UT_TIME_SECONDS_PER_DAY + (int64_t)d->i32Hour * UT_TIME_SECONDS_PER_HOUR +
                         d->i32Minute * 60 + d->i32Second;
    // The time of day cannot be negative here, so testing the days covers the lower end. The upper
    // end falls in February 2106.
    if (i64Days < 0 || i64Seconds > (int64_t)UINT32_MAX) {
        return UT_ERR(hErrList, UT_TIME_BAD_DATETIME, kBadValues);
    }
    *pui32Seconds = (uint32_t)i64Seconds;
    return 0;
}

/* ---- time objects ------------------------------------------------------------------------- */

static int utTimeIsValid(const utTime_o *hTime)
{
    return hTime != NULL && hTime->ui16Signature == UT_TIME_SIGNATURE;
}

// The error goes to no object's list: the handle is NULL or lacks the signature, so its utilities
// must not be read.
static int32_t utTimeBad(void)
{
    return UT_ERR(NULL, UT_TIME_BAD_OBJECT, kBadObject);
}

// The utilities are checked first because their error list takes the later errors. The handle is
// stored through phTime only on success.
int32_t utTimeCreate(utTime_o **phTime, const utUtilities_t *pUtilities, int32_t i32Zone, int32_t i32Daylight)
{
    if (pUtilities == NULL) {
        return UT_ERR(NULL, UT_ERR_NULL_UTILITIES, "Utilities pointer is NULL");
    }
    if (pUtilities->hMem == NULL) {
        return UT_ERR(pUtilities->hErrList, UT_ERR_NO_MEMORY_OBJECT, "Memory object is NULL");
    }
    if (phTime == NULL) {
        return UT_ERR(pUtilities->hErrList, UT_TIME_BAD_OBJECT, kBadObject);
    }
    void *p = NULL;
    int32_t i32Result = utMemAlloc(pUtilities->hMem, 1, sizeof(utTime_o), &p);
    if (i32Result < 0) {
        return UT_ERR_TRACE(pUtilities->hErrList, i32Result, "Memory allocation failed for time object");
    }
    utTime_o *hTime = static_cast<utTime_o *>(p);
    memset(hTime, 0, sizeof(*hTime));
    hTime->ui16Signature = UT_TIME_SIGNATURE;
    // Copies the handles, not what they point to; utTimeDestroy needs the memory object again, so
    // it must outlive this object.
    hTime->utilities = *pUtilities;
    hTime->i32Zone = i32Zone;
    // Only the low byte is kept, so -1 is read back as 255.
    hTime->ui8Daylight = (uint8_t)(i32Daylight & 0xFF);
    *phTime = hTime;
    return 0;
}

int32_t utTimeDestroy(utTime_o *hTime)
{
    if (!utTimeIsValid(hTime)) {
        return utTimeBad();
    }
    // Cleared while the memory is still owned; utTimeIsValid then refuses the object even if the
    // free fails.
    hTime->ui16Signature = 0;
    int32_t i32Result = utMemFree(hTime->utilities.hMem, hTime);
    return i32Result < 0 ? UT_ERR_TRACE(hTime->utilities.hErrList, i32Result, "utMemFree") : 0;
}

// The zone is in seconds, 3600 for one hour ahead of UTC. The stored UTC does not change, only
// later conversions do.
int32_t utTimeSetZone(utTime_o *hTime, int32_t i32Zone)
{
    if (!utTimeIsValid(hTime)) {
        return utTimeBad();
    }
    hTime->i32Zone = i32Zone;
    return 0;
}

int32_t utTimeGetZone(utTime_o *hTime, int32_t *pi32Zone)
{
    if (!utTimeIsValid(hTime)) {
        return utTimeBad();
    }
    if (pi32Zone == NULL) {
        return UT_ERR(hTime->utilities.hErrList, UT_TIME_NULL_ZONE, "Time zone pointer is NULL");
    }
    *pi32Zone = hTime->i32Zone;
    return 0;
}

int32_t utTimeSetDaylight(utTime_o *hTime, int32_t i32Daylight)
{
    if (!utTimeIsValid(hTime)) {
        return utTimeBad();
    }
    hTime->ui8Daylight = (uint8_t)(i32Daylight & 0xFF);
    return 0;
}

int32_t utTimeGetDaylight(utTime_o *hTime, int32_t *pi32Daylight)
{
    if (!utTimeIsValid(hTime)) {
        return utTimeBad();
    }
    if (pi32Daylight == NULL) {
        return UT_ERR(hTime->utilities.hErrList, UT_TIME_NULL_DAYLIGHT, "Daylight savings pointer is NULL");
    }
    *pi32Daylight = hTime->ui8Daylight;
    return 0;
}

int32_t utTimeSetUTC(utTime_o *hTime, const uint32_t *pui32UTC)
{
    if (!utTimeIsValid(hTime)) {
        return utTimeBad();
    }
    if (pui32UTC == NULL) {
        return UT_ERR(hTime->utilities.hErrList, UT_TIME_NULL_UTC, "UTC time pointer is NULL");
    }
    hTime->ui32UTC = *pui32UTC;
    return 0;
}

int32_t utTimeGetUTC(utTime_o *hTime, uint32_t *pui32UTC)
{
    if (!utTimeIsValid(hTime)) {
        return utTimeBad();
    }
    if (pui32UTC == NULL) {
        return UT_ERR(hTime->utilities.hErrList, UT_TIME_NULL_UTC, "UTC time pointer is NULL");
    }
    *pui32UTC = hTime->ui32UTC;
    return 0;
}

/* Offset from UTC to local time of the object, daylight saving included. */
static int64_t utTimeLocalOffset(const utTime_o *hTime)
{
    return (int64_t)hTime->i32Zone + (hTime->ui8Daylight ? UT_TIME_SECONDS_PER_HOUR : 0);
}

// Takes the record as local time. With zone 3600 and daylight saving on, 02:00:00 on 1 January
// 1970 becomes 7200 - 7200 = 0, while 01:00:00 would be negative and is refused. A failure leaves
// the stored UTC unchanged.
int32_t utDateTimeToUTC(utTime_o *hTime, const utDateTime_t *pDateTime)
{
    if (!utTimeIsValid(hTime)) {
        return utTimeBad();
    }
    utErrList_o *hErr = hTime->utilities.hErrList;
    uint32_t ui32Seconds = 0;
    int32_t i32Result = utDateTimeToSeconds(pDateTime, &ui32Seconds, hErr);
    if (i32Result < 0) {
        return UT_ERR_TRACE(hErr, i32Result, "utDateTimeToUTC");
    }
    int64_t i64UTC = (int64_t)ui32Seconds - utTimeLocalOffset(hTime);
    if (i64UTC < 0 || i64UTC > (int64_t)UINT32_MAX) {
        return UT_ERR(hErr, UT_TIME_BAD_DATETIME, kBadValues);
    }
    hTime->ui32UTC = (uint32_t)i64UTC;
    return 0;
}

int32_t utUTCToDateTime(utTime_o *hTime, uint32_t ui32Type, utDateTime_t *pDateTime)
{
    if (!utTimeIsValid(hTime)) {
        return utTimeBad();
    }
    utErrList_o *hErr = hTime->utilities.hErrList;
    // Widened to 64 bits so that a local time out of range is refused instead of wrapping: UTC
    // 3600 with zone -18000 gives -14400.
    int64_t i64Seconds = hTime->ui32UTC;
    if (ui32Type == UT_TIME_TYPE_LOCAL) {
        i64Seconds += utTimeLocalOffset(hTime);
        if (i64Seconds < 0 || i64Seconds > (int64_t)UINT32_MAX) {
            return UT_ERR(hErr, UT_TIME_BAD_DATETIME, kBadValues);
        }
    } else if (ui32Type != UT_TIME_TYPE_UTC) {
        return UT_ERR(hErr, UT_TIME_NULL_UTC, "Time type is invalid");
    }
    uint32_t ui32Seconds = (uint32_t)i64Seconds;
    int32_t i32Result = utSecondsToDateTime(&ui32Seconds, pDateTime, hErr);
    return i32Result < 0 ? UT_ERR_TRACE(hErr, i32Result, "utUTCToDateTime") : 0;
}
