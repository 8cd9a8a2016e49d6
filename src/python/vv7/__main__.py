"""`python3 -m vv7`: the vv7 command."""

import sys

from .cli import main

sys.exit(main())
