/* CRC-16 of byte blocks (with initial value 0 the CRC-16/XMODEM); a running value carries over blocks. */
#ifndef UTCRC_H
#define UTCRC_H

#include "uttypes.h"

uint16_t utCRC16(const void *pData, uint32_t ui32Length, uint16_t ui16Initial);

#endif
