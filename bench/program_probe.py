"""What the shell benchmarks read of a running program: the database of its temporary home, the
downloads that database holds as completed, and the application library's resident pages."""
import glob
import sqlite3
import struct


def downloads_database(home):
    """The database under the program's home that holds its downloads, or None before it is made."""
    for path in glob.glob(home + "/**/*.db", recursive=True):
        if "download" in open(path, "rb").read(1 << 20).decode("latin-1"):
            return path
    return None


def completed_downloads(home):
    """The ids of the downloads the program's database holds as completed (none before it exists)."""
    path = downloads_database(home)
    if not path:
        return set()
    db = sqlite3.connect(f"file:{path}?mode=ro", uri=True, timeout=5)
    try:
        return {rid for rid, status in db.execute("SELECT id, status FROM downloads") if str(status).lower() == "completed"}
    except sqlite3.OperationalError:
        return set()
    finally:
        db.close()


def write_library_pages(pid, out_path):
    """Lists the application library's resident pages, one line each: the mapping's permissions and
    the page's offset in the file, to hold against its sections (readelf -S)."""
    with open(f"/proc/{pid}/maps") as maps, open(f"/proc/{pid}/pagemap", "rb") as pagemap, open(out_path, "w") as out:
        for mapping in maps:
            if "libapp.so" not in mapping:
                continue
            span, perm, offset = mapping.split()[:3]
            low, high = (int(x, 16) for x in span.split("-"))
            pagemap.seek(low // 4096 * 8)
            entries = pagemap.read((high - low) // 4096 * 8)
            for i in range((high - low) // 4096):
                if struct.unpack_from("<Q", entries, i * 8)[0] >> 63:
                    out.write(f"{perm} {int(offset, 16) + i * 4096:x}\n")
