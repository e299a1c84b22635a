#!/usr/bin/env python3
"""Writes a deterministic test file of mixed Windows-1251 Cyrillic and ASCII lines.

Lines are 0 to about 200 bytes long (85 on average); about 92 % end in CR LF and the rest in
a lone LF; about 5 % hold "From:", about a quarter " шт" and a tenth "товара".

    make_corpus.py OUTPUT [MEBIBYTES]    (default 1024)
"""
import random
import sys

SEED = 20240611
POOL_LINES = 400_000

CYRILLIC = ("винт гайка шайба болт саморез гвоздь шуруп дюбель анкер заклёпка хомут скоба "
            "уголок пластина кронштейн петля ручка замок задвижка цепь трос канат проволока "
            "склад остаток поставка заказ счёт накладная цена сумма итого партия упаковка "
            "коробка ящик поддон Москва Казань Самара Пермь Омск Тверь Иванов Петрова Сидоров "
            "на складе товара шт кг м упак руб оплачено отгружено резерв").split()
ASCII = ("the of and to in is that for it as with was on be at by this had not are but from "
         "or have an they which one you were all her she there would their we him been has "
         "when who will more no if out so said what up its about into than them can only "
         "other new some could time these two may then do first any my now such like our "
         "over man me even most made after also did many before must through back years "
         "where much your way well down should because each just those people mr how too "
         "little state good very make world still own see men work long get here between "
         "both life being under never day same another know while last might us great old "
         "year off come since against go came right used take three").split()
HOSTS = ["mail.ru", "example.com", "yandex.ru", "list.org", "post.net"]


def cyrillic_line(rng, target):
    words = []
    length = 0
    while length < target:
        word = rng.choice(CYRILLIC)
        if rng.random() < 0.15:
            word = word.capitalize()
        if rng.random() < 0.2:
            word = str(rng.randint(1, 5000))
        words.append(word)
        length += len(word) + 1
    if rng.random() < 0.3:
        words.insert(rng.randint(0, len(words)), f"{rng.randint(1, 999)} шт")
    if rng.random() < 0.12:
        words.insert(rng.randint(0, len(words)), "товара")
    if rng.random() < 0.1:
        words.insert(rng.randint(0, len(words)), f"(200 шт/кор.)")
    return " ".join(words)


def ascii_line(rng, target):
    words = []
    length = 0
    while length < target:
        word = rng.choice(ASCII)
        if rng.random() < 0.1:
            word = word.upper()
        words.append(word)
        length += len(word) + 1
    line = " ".join(words)
    if rng.random() < 0.1:
        line += "\t" + str(rng.randint(0, 10**6))
    return line


def mail_line(rng):
    name = rng.choice(CYRILLIC + ASCII).capitalize()
    address = f"{rng.choice(ASCII)}{rng.randint(1, 999)}@{rng.choice(HOSTS)}"
    forms = [f"From: {name} <{address}>", f"From: {address}", f">From: {address} {rng.randint(1, 28)} Mar",
             f"Reply-To: {address} (From: {name})"]
    return rng.choice(forms)


def make_pool(rng):
    pool = []
    for _ in range(POOL_LINES):
        kind = rng.random()
        if kind < 0.05:
            line = mail_line(rng)
        elif kind < 0.08:
            line = ""
        else:
            # Mostly 40..130 bytes, some short, a tail up to about 200.
            target = min(int(rng.gammavariate(4.0, 22.0)), 196)
            line = cyrillic_line(rng, target) if kind < 0.55 else ascii_line(rng, target)
            line = line[: max(target, 0) + 6] if target < len(line) - 6 else line
        pool.append(line.encode("cp1251"))
    return pool


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    output = sys.argv[1]
    size = int(sys.argv[2]) * 2**20 if len(sys.argv) == 3 else 2**30
    rng = random.Random(SEED)
    pool = make_pool(rng)
    with open(output, "wb") as out:
        written = 0
        while written < size:
            picks = rng.choices(pool, k=100_000)
            ends = rng.choices((b"\r\n", b"\n"), weights=(92, 8), k=100_000)
            chunk = b"".join(line + end for line, end in zip(picks, ends))
            if written + len(chunk) > size:
                # Cut at a line end, so that the file ends with a whole line.
                out.write(chunk[: chunk.rfind(b"\n", 0, size - written) + 1])
                break
            out.write(chunk)
            written += len(chunk)


if __name__ == "__main__":
    main()
