# Build step of the benchmarks: a long journal script made from the shop
# example.  The example's installation and first two days are kept, then its
# second day (Tuesday 04/01/2005: cash float, sales, card and debit receipts,
# a cancellation, the cash report, X reading and Z reduction) is played again
# for each of DAYS further days from 06/01/2005, its dates changed.
#
#   cmake -DSOURCE=shop.mfdscript -DSCRIPT=out.mfdscript -DDAYS=120 -P repeat_shop_days.cmake
#
# 120 days fill about 1 600 of the cartridge's 2 048 sectors.
foreach(var SOURCE SCRIPT DAYS)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "repeat_shop_days.cmake: ${var} is not set")
  endif()
endforeach()

file(READ ${SOURCE} text)
# The second day runs from its clock line to the line before the third day's
# banner.
string(FIND "${text}" "clock 04/01/2005 07:50:00" dayStart)
string(FIND "${text}" "# ===== Wednesday 05/01/2005" dayEnd)
if(dayStart LESS 0 OR dayEnd LESS dayStart)
  message(FATAL_ERROR "repeat_shop_days.cmake: the second day of ${SOURCE} is not where expected")
endif()
string(SUBSTRING "${text}" 0 ${dayEnd} kept)
math(EXPR dayLength "${dayEnd} - ${dayStart}")
string(SUBSTRING "${text}" ${dayStart} ${dayLength} day)

set(monthDays 31 28 31 30 31 30 31 31 30 31 30 31)
set(d 6)
set(m 1)
set(y 2005)
set(out "${kept}")
foreach(i RANGE 1 ${DAYS})
  math(EXPR mi "${m} - 1")
  list(GET monthDays ${mi} inMonth)
  if(d LESS 10)
    set(dd "0${d}")
  else()
    set(dd "${d}")
  endif()
  if(m LESS 10)
    set(mm "0${m}")
  else()
    set(mm "${m}")
  endif()
  string(REPLACE "04/01/2005" "${dd}/${mm}/${y}" thisDay "${day}")
  string(APPEND out "${thisDay}")
  math(EXPR d "${d} + 1")
  if(d GREATER inMonth)
    set(d 1)
    math(EXPR m "${m} + 1")
    if(m GREATER 12)
      set(m 1)
      math(EXPR y "${y} + 1")
    endif()
  endif()
endforeach()
file(WRITE ${SCRIPT} "${out}")
