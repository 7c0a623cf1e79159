# Holds the write lock of an SQLite database file for a while, as another program writing to
# the facility database would: prints "locked" once it holds it and "released" after.
# Usage: hold_write_lock.py DATABASE_FILE SECONDS
import sqlite3
import sys
import time

path, seconds = sys.argv[1], float(sys.argv[2])
connection = sqlite3.connect(path, isolation_level=None, timeout=30)
connection.execute("BEGIN IMMEDIATE")
print("locked", flush=True)
time.sleep(seconds)
connection.execute("COMMIT")
print("released", flush=True)
