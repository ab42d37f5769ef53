"""The few statistics of the suite's figures."""
import statistics

def med(values):
    values = [v for v in values if v is not None and v >= 0]
    return statistics.median(values) if values else None


def spread(values):
    values = [v for v in values if v is not None and v >= 0]
    return [min(values), max(values)] if values else None


def pct(values, p):
    values = sorted(values)
    if not values:
        return None
    k = (len(values) - 1) * p / 100
    lo, hi = int(k), min(int(k) + 1, len(values) - 1)
    return values[lo] + (values[hi] - values[lo]) * (k - lo)


def slope(points):
    """Least-squares slope and intercept of (n, y)."""
    xs, ys = zip(*points)
    mx, my = sum(xs) / len(xs), sum(ys) / len(ys)
    sxx = sum((x - mx) ** 2 for x in xs)
    b = sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / sxx
    return b, my - b * mx


def ratio(a, b):
    return a / b if a is not None and b else None
