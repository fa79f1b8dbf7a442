"""Process-wide set-up of the Python tests.

The plug-in reads the renderer's block-name prefix once, from ZELK_IPC_PREFIX, so the prefix
is set here, before any test can reach the link: one prefix per test process keeps parallel
test runs (and the C++ tests' renderers) apart.
"""
import os

os.environ.setdefault("ZELK_IPC_PREFIX", "zelkpy%d_" % os.getpid())
