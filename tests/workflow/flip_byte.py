"""Changes one bit of the middle byte of a file, in place: damage that keeps its length."""
import sys

with open(sys.argv[1], "r+b") as file:
    data = bytearray(file.read())
    data[len(data) // 2] ^= 1
    file.seek(0)
    file.write(data)
