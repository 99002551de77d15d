#!/usr/bin/python3
"""Oracle for the next-run advance and the report span, independent of our code:
python datetime and dateutil.relativedelta over generated dates.

  advance_oracle.py advance COUNT SEED  -> lines "nextRunAt period repeatEvery repeatPeriod now expected"
  advance_oracle.py span COUNT SEED     -> lines "now spanTime spanInd|spanDay start end"

Date-times are the product's doubles (days since 30 December 1899), printed with
repr so that they read back exactly; the span's words are separated by '|'."""
import random
import sys
from datetime import datetime, timedelta
from fractions import Fraction

from dateutil.relativedelta import relativedelta

EPOCH = datetime(1899, 12, 30)


def to_days(dt):
    delta = dt - EPOCH
    return delta.days + (delta.seconds * 1000 + delta.microseconds // 1000) / 86400000


def from_days(value):
    return EPOCH + timedelta(days=value)


def random_datetime(rng, first=1990, last=2090):
    dt = datetime(rng.randint(first, last), rng.randint(1, 12), rng.randint(1, 28))
    dt += timedelta(days=rng.randint(0, 3), hours=rng.randint(0, 23),
                    minutes=rng.randint(0, 59), seconds=rng.randint(0, 59))
    return dt


def advance(count, rng):
    periods = [(1 / 1440, "Minute(s)"), (1 / 24, "Hour(s)"), (1, "Day(s)"), (7, "Week(s)"),
               (0.5, "Day(s)")]
    for _ in range(count):
        start = random_datetime(rng)
        if rng.random() < 0.4:
            every = rng.randint(1, 24)
            now = start + timedelta(days=rng.randint(-40, 4000))
            moved = start + relativedelta(months=every)
            expected = to_days(moved.replace(second=0))
            print(repr(to_days(start)), "Month(s)", every, 0.0, repr(to_days(now)), repr(expected))
            continue
        unit, word = rng.choice(periods)
        every = rng.randint(1, 30)
        period = unit * every
        # The due time on the minute, then missed by up to 12 years.
        due = start.replace(second=0)
        now = due + timedelta(seconds=rng.randint(0, 12 * 366 * 86400))
        n, p, t = Fraction(to_days(due)), Fraction(period), Fraction(to_days(now))
        k = 1 if t < n + p else (t - n) // p + 1
        expected = float(n + k * p)
        print(repr(to_days(due)), word, every, repr(period), repr(to_days(now)), repr(expected))


def span(count, rng):
    days = ["the last day of the current month", "the last day of last month", "today",
            "yesterday", "2 days ago", "3 days ago", "4 days ago", "5 days ago", "6 days ago"]
    for _ in range(count):
        now = random_datetime(rng)
        n = rng.randint(0, 52)
        ind = rng.choice(["day(s)", "week(s)", "month(s)"])
        day = rng.choice(days)
        today = now.replace(hour=0, minute=0, second=0)
        if day == "the last day of the current month":
            end = today.replace(day=1) + relativedelta(months=1) - timedelta(days=1)
        elif day == "the last day of last month":
            end = today.replace(day=1) - timedelta(days=1)
        elif day == "today":
            end = today
        elif day == "yesterday":
            end = today - timedelta(days=1)
        else:
            end = today - timedelta(days=int(day[0]))
        if ind == "day(s)":
            start = end - timedelta(days=n - 1)
        elif ind == "week(s)":
            start = end - timedelta(days=7 * n - 1)
        else:
            start = end.replace(day=1) - relativedelta(months=n - 1)
        print(repr(to_days(now)), n, ind + "|" + day, repr(to_days(start)), repr(to_days(end)))


def main():
    what, count, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    {"advance": advance, "span": span}[what](count, random.Random(seed))


main()
