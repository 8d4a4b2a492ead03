#!/usr/bin/env bash
# The first hour of a due day in summer time, at any time of day. A due day begins at 00:00 standard
# time, which is 01:00 on the clock while summer time is in effect; only in the hour before, on the
# summer-time clock, does that start differ from a day begun at 00:00 on that clock. Rather than wait
# for that hour, the run takes a zone made for the moment: its summer-time clock reads 00:30 now,
# summer time is in effect for a month on either side, standard time is one hour behind.
# usage: due_date_day_start.sh TEST-PROGRAM DLL   check the zones, then run the DueDateDayStart suite
#        due_date_day_start.sh --zone [TIME]      print the zone for TIME (any `date -d` text; now)
#        due_date_day_start.sh --check-zones      check the zone for a table of times with the C library
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

readonly target_minute=30 # 00:30 on the summer-time clock: 25 minutes from either end of the hour
readonly margin_days=30   # summer time on either side of today

# The zone for the UTC time $1 (seconds since 1970): sets zone_tz (POSIX form), zone_bias and
# zone_daylight_bias (minutes, as the system reports them: UTC = local + bias) and zone_date (the
# date on the summer-time clock, YYYYMMDD).
zone_for()
{
    local now=$1 summer standard day doy leap j start end
    # Whole minutes east of UTC for the summer-time clock, kept within -11:29..+12:30.
    summer=$(((target_minute * 60 - now % 86400 + 86400 * 2 + 30) / 60 % 1440))
    ((summer > 750)) && summer=$((summer - 1440))
    standard=$((summer - 60))
    day=$(date -u -d "@$((now + summer * 60))" '+%Y%m%d %j %Y')
    zone_date=${day%% *}
    read -r _ doy leap <<<"$day"
    doy=$((10#$doy))
    leap=$((leap % 4 == 0 && (leap % 100 != 0 || leap % 400 == 0)))
    # Jn counts 1..365 and never 29 February.
    j=$((doy - (leap && doy > 59)))
    start=$((j - margin_days))
    end=$((j + margin_days))
    # Near the year's end the period runs over New Year, as in the southern hemisphere.
    ((start < 1)) && start=$((start + 365))
    ((end > 365)) && end=$((end - 365))
    zone_tz="XST$(posix_offset $((-standard)))XDT$(posix_offset $((-summer))),J$start,J$end"
    zone_bias=$((-standard))
    zone_daylight_bias=-60
}

# A POSIX offset (minutes west of UTC) as [-]h[:mm].
posix_offset()
{
    local west=$1 sign=
    ((west < 0)) && sign=- && west=$((-west))
    if ((west % 60)); then
        printf '%s%d:%02d' "$sign" $((west / 60)) $((west % 60))
    else
        printf '%s%d' "$sign" $((west / 60))
    fi
}

# The zone for each of a table of times, read back through the C library: the clock, the zone's
# abbreviation and offset now, summer time three weeks either side, standard time half a year on.
check_zones()
{
    local failed=0 count=0 base hour t clock name offset seconds
    for base in 2026-12-31 2027-01-01 2026-01-01 2028-02-28 2028-02-29 2028-03-01 2027-02-28 \
        2026-07-01 2026-03-29 2026-10-25 2100-02-28; do
        for hour in 00:00:00 00:29:40 00:30:00 00:59:59 05:17:00 11:29:59 11:30:00 11:30:31 \
            11:59:59 12:00:00 12:00:30 12:31:00 18:45:00 22:00:00 23:30:00 23:59:59; do
            t=$(date -u -d "$base $hour" +%s)
            zone_for "$t"
            count=$((count + 1))
            read -r clock name offset < <(TZ=$zone_tz date -d "@$t" '+%H:%M:%S %Z %z')
            seconds=$((10#${clock:0:2} * 3600 + 10#${clock:3:2} * 60 + 10#${clock:6:2}))
            # Within half a minute of the target: the offset is whole minutes.
            if ((seconds < target_minute * 60 - 30 || seconds > target_minute * 60 + 30)) || [ "$name" != XDT ] ||
                [ "$(TZ=$zone_tz date -d "@$t" +%Y%m%d)" != "$zone_date" ] ||
                [ "$(offset_minutes "$offset")" != $((60 - zone_bias)) ] ||
                [ "$(TZ=$zone_tz date -d "@$((t - 21 * 86400))" +%Z)" != XDT ] ||
                [ "$(TZ=$zone_tz date -d "@$((t + 21 * 86400))" +%Z)" != XDT ] ||
                [ "$(TZ=$zone_tz date -d "@$((t + 182 * 86400))" +%Z%z)" != "XST$(format_offset $((-zone_bias)))" ]; then
                echo "FAIL $base $hour UTC: $zone_tz gives $clock $name $offset for $zone_date"
                failed=$((failed + 1))
            fi
        done
    done
    echo "zones: $((count - failed)) passed, $failed failed"
    ((failed == 0))
}

# "+0130" as minutes east, and back.
offset_minutes()
{
    local sign=${1:0:1} hours=$((10#${1:1:2})) minutes=$((10#${1:3:2}))
    [ "$sign" = - ] && echo $((-(hours * 60 + minutes))) || echo $((hours * 60 + minutes))
}
format_offset()
{
    local east=$1 sign=+
    ((east < 0)) && sign=- && east=$((-east))
    printf '%s%02d%02d' "$sign" $((east / 60)) $((east % 60))
}

case ${1:-} in
--zone)
    zone_for "$(date -u -d "${2:-now}" +%s)"
    echo "TZ=$zone_tz bias=$zone_bias daylight_bias=$zone_daylight_bias date=$zone_date"
    exit 0
    ;;
--check-zones)
    check_zones
    exit
    ;;
esac

check_zones
. "$here/wine_env.sh"
velmora_wine_program "$1" "$2"
cd "$(dirname "$program")"
# Every Wine process takes its zone from TZ: a fresh server and prefix processes, all in the zone.
wineserver -k 2>/dev/null || true
wineserver -w
zone_for "$(date -u +%s)"
echo "zone $zone_tz (summer-time clock 00:$target_minute on $zone_date)"
export TZ=$zone_tz VELMORA_DAYSTART_BIAS=$zone_bias VELMORA_DAYSTART_DAYLIGHT_BIAS=$zone_daylight_bias
status=0
velmora_wine "$program" Velmora.dll DueDateDayStart || status=$?
wineserver -k 2>/dev/null || true
exit $status
