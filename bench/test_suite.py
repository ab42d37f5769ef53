"""Checks of the suite's own logic that can damage files or figures: the README
edit, the statistics and the wrk parser. No application runs, no timing.

    python3 -m unittest bench/test_suite.py
"""
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from benchsuite import readme, sections, stats  # noqa: E402

README = """# App

## Benchmarks

Someone else's table.

| a | b |

## Later section

Text.
"""


class ReadmeEdit(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.path = Path(self.dir.name) / "README.md"
        self.saved = readme.README
        readme.README = self.path

    def tearDown(self):
        readme.README = self.saved
        self.dir.cleanup()

    def table(self, body):
        return f"{readme.BEGIN}\n{body}\n{readme.END}"

    def test_first_run_puts_markers_at_the_end_of_the_benchmarks_section_only(self):
        self.path.write_text(README)
        readme.write_readme(self.table("first"))
        text = self.path.read_text()
        before, rest = text.split(readme.BEGIN)
        self.assertIn("Someone else's table.\n\n| a | b |\n\n", before)
        self.assertTrue(rest.startswith("\nfirst\n" + readme.END + "\n\n## Later section\n\nText.\n"))

    def test_later_runs_replace_only_what_is_between_the_markers(self):
        for tail in ("\n## Later section\n\nText.\n", ""):  # Benchmarks in the middle, and last
            with self.subTest(last=not tail):
                self.path.write_text(README.split("\n## Later")[0] + "\n" + tail)
                readme.write_readme(self.table("first"))
                once = self.path.read_text()
                readme.write_readme(self.table("second, longer\nand on two lines"))
                twice = self.path.read_text()
                self.assertEqual(twice.count(readme.BEGIN), 1)
                self.assertEqual(once.replace("first", "second, longer\nand on two lines"), twice)
                self.assertTrue(twice.endswith(tail or readme.END + "\n"))


class Statistics(unittest.TestCase):
    def test_slope_and_intercept_of_a_line_with_uneven_steps(self):
        b, a = stats.slope([(0, 200), (1, 230), (4, 320), (8, 440), (16, 680)])
        self.assertAlmostEqual(b, 30)
        self.assertAlmostEqual(a, 200)

    def test_percentiles_interpolate_and_median_skips_failed_runs(self):
        cases = [([5, 1, 3], 50, 3), ([1, 2, 3, 4], 50, 2.5), ([0, 10], 95, 9.5), ([7], 99, 7), ([], 50, None)]
        for values, p, want in cases:
            with self.subTest(values=values, p=p):
                self.assertEqual(stats.pct(values, p), want)
        self.assertEqual(stats.med([None, -1000, 4, 2]), 3)
        self.assertIsNone(stats.med([None, -1000]))
        self.assertIsNone(stats.ratio(3, None))


class ViewLag(unittest.TestCase):
    def test_each_move_waits_for_the_first_placement_at_it_or_a_later_move(self):
        moves = [[100, 0, 0], [105, 5, 0], [110, 10, 2], [120, 20, 4]]
        cases = [
            ("each move placed in turn", [[101, 0, 0], [108, 5, 0], [115, 10, 2], [125, 20, 4]], [1, 3, 5, 5]),
            # A placement that skips a move serves it too, at its own time.
            ("a skipped move is served by a later place", [[101, 0, 0], [116, 10, 2], [130, 20, 4]], [1, 11, 6, 10]),
            # A placement at an old place (the view behind) serves nothing new;
            # placements before the move or elsewhere do not count.
            ("stale and stray placements", [[99, 5, 0], [101, 0, 0], [112, 0, 0], [113, 7, 7]], [1, None, None, None]),
            ("a repeat of a place already shown", [[101, 0, 0], [103, 0, 0], [106, 5, 0]], [1, 1, None, None]),
            # Sub-pixel panel positions and the shell's 1 ms clock steps.
            ("within a pixel and a millisecond", [[104.5, 5.4, 0.6]], [4.5, 0.0, None, None]),
        ]
        for name, allocs, want in cases:
            with self.subTest(name):
                self.assertEqual(sections.view_lag_ms(moves, allocs), want)
        self.assertEqual(sections.view_lag_ms([], [[1, 0, 0]]), [])


class Wrk(unittest.TestCase):
    def test_reads_counts_rate_and_refusals(self):
        text = """Running 20s test @ http://127.0.0.1:14233/log?t=abc
  2 threads and 16 connections
  1476520 requests in 20.00s, 108.43MB read
  Socket errors: connect 0, read 3, write 0, timeout 0
  Non-2xx or 3xx responses: 12
Requests/sec:  73813.48
Transfer/sec:      5.42MB
"""
        self.assertEqual(sections.parse_wrk(text), {"requests": 1476520, "requests_per_s": 73813.48, "non_2xx": 12,
                                                 "socket_errors": "Socket errors: connect 0, read 3, write 0, timeout 0"})
        self.assertEqual(sections.parse_wrk(""), {})


if __name__ == "__main__":
    unittest.main()
