"""The benchmark suite's parts (bench/suite.py runs them): paths and fixed
figures, the panels' page server and boards, the runner of each phase in its
own profile, the statistics, the sections, the machine's description and the
README's table."""
