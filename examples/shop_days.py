#!/usr/bin/env python3
"""Writes a journal script of DAYS working days of a supermarket.

    python3 examples/shop_days.py DAYS [--seed N] > days.mfdscript

The printer of SUPERMERCADO BOA PRACA is installed on Monday 03/01/2005 and
works Monday to Saturday.  Each working day opens at 07:30 with the release
of the previous day's Z-reduction block and a cash float (Suprimento), sells
500 to 2000 coupons of 1 to 40 items taken from a catalogue of a few
thousand products (EAN-13 codes, Portuguese descriptions, weighed items),
with item discounts and surcharges, coupon discounts and surcharges, item
and coupon cancellations, payments in cash, by card (with the linked
receipt and its card slip), by cheque and by meal voucher, non-fiscal
receipts of store credit, Sangrias when the drawer fills, and ends with the
cash report (a management report), an X reading and the Z reduction.  The
last working day of each month ends with the fiscal memory reading of the
month; now and then a technician visits after the Z reduction (technical
intervention).  The cartridge is sized for the days to fill most of it.

The same DAYS and seed give the same script.  Python 3 standard library only.
See docs/journal-script.md for the script syntax.
"""

import argparse
import datetime
import random
import sys

SHOP_MESSAGE = "OBRIGADO PELA PREFERÊNCIA!\\nVOLTE SEMPRE - SUPERMERCADO BOA PRAÇA"
FIRST_DAY = datetime.date(2005, 1, 3)
OPENING = datetime.time(7, 30)
CLOSING_SECONDS = 21 * 3600 + 30 * 60   # sales end by 21:30
# Journal cells a working day takes at most (measured: 22 000 on average,
# about 35 000 on a day of 2000 coupons), and room kept beyond that: the
# days fill about two thirds of the cartridge.
CELLS_PER_DAY = 36000
CELLS_SPARE = 65536

# Tax codes: 01 T18,00%, 02 T07,00%, 03 S05,00% (ISS), F1 substitution,
# I1 exempt.
ICMS_TAXES = ["01", "01", "01", "02", "F1", "I1"]

# ---------------------------------------------------------------------------
# The catalogue

PACKAGED = [
    # (name, sizes, tax codes, price range in cents)
    ("ARROZ", ["TIPO 1", "INTEGRAL", "PARBOILIZADO", "AGULHINHA"], ["1KG", "2KG", "5KG"], "02", (399, 2899)),
    ("FEIJÃO", ["CARIOCA", "PRETO", "MACÁCAR", "FRADINHO"], ["500G", "1KG"], "02", (449, 1199)),
    ("AÇÚCAR", ["CRISTAL", "REFINADO", "DEMERARA", "MASCAVO"], ["1KG", "2KG", "5KG"], "02", (299, 1899)),
    ("CAFÉ", ["TORRADO MOÍDO", "EXTRA FORTE", "TRADICIONAL", "ORGÂNICO"], ["250G", "500G"], "01", (499, 2199)),
    ("MACARRÃO", ["ESPAGUETE", "PARAFUSO", "PENNE", "LASANHA"], ["500G", "1KG"], "01", (249, 899)),
    ("ÓLEO", ["DE SOJA", "DE MILHO", "DE GIRASSOL", "DE CANOLA"], ["900ML"], "01", (499, 1299)),
    ("LEITE", ["INTEGRAL", "DESNATADO", "SEMIDESNATADO", "ZERO LACTOSE"], ["1L"], "02", (329, 699)),
    ("BISCOITO", ["RECHEADO", "ÁGUA E SAL", "MAISENA", "WAFER"], ["140G", "200G", "400G"], "01", (199, 699)),
    ("REFRIGERANTE", ["COLA", "GUARANÁ", "LARANJA", "LIMÃO"], ["350ML", "2L"], "F1", (249, 999)),
    ("CERVEJA", ["PILSEN", "PURO MALTE", "ESCURA"], ["LATA 350ML", "LONG NECK"], "F1", (299, 799)),
    ("ÁGUA MINERAL", ["SEM GÁS", "COM GÁS"], ["500ML", "1,5L", "5L"], "F1", (149, 899)),
    ("SABÃO EM PÓ", ["MULTIAÇÃO", "COCO", "NEUTRO"], ["500G", "1KG", "2KG"], "01", (699, 2999)),
    ("DETERGENTE", ["NEUTRO", "LIMÃO", "MAÇÃ"], ["500ML"], "01", (199, 399)),
    ("SABONETE", ["ERVA-DOCE", "GLICERINA", "AVEIA"], ["90G"], "01", (149, 499)),
    ("CREME DENTAL", ["MENTA", "HORTELÃ", "CARVÃO"], ["90G"], "01", (299, 899)),
    ("PAPEL HIGIÊNICO", ["FOLHA DUPLA", "FOLHA SIMPLES"], ["4 ROLOS", "12 ROLOS"], "01", (399, 2499)),
    ("MOLHO DE TOMATE", ["TRADICIONAL", "MANJERICÃO"], ["340G"], "01", (199, 499)),
    ("SARDINHA", ["EM ÓLEO", "AO MOLHO"], ["125G"], "01", (399, 799)),
    ("MARGARINA", ["COM SAL", "SEM SAL"], ["250G", "500G"], "01", (399, 999)),
    ("IOGURTE", ["MORANGO", "NATURAL", "AMEIXA"], ["170G", "1KG"], "01", (199, 1299)),
    ("SUCO", ["UVA", "CAJU", "MARACUJÁ", "ACEROLA"], ["1L", "200ML"], "01", (199, 999)),
    ("FARINHA", ["DE TRIGO", "DE MANDIOCA", "DE MILHO"], ["500G", "1KG"], "02", (299, 899)),
    ("OVOS BRANCOS", ["GRANJA", "CAIPIRA"], ["DÚZIA", "30 UN"], "I1", (599, 2299)),
    ("AMACIANTE", ["LAVANDA", "FLORES"], ["2L"], "01", (799, 1999)),
    ("CHOCOLATE", ["AO LEITE", "MEIO AMARGO", "BRANCO"], ["90G"], "01", (399, 999)),
]
BRANDS = ["BOA PRAÇA", "SERTÃO", "NORDESTE", "CAPIBARIBE", "RECIFE", "OLINDA", "AVENIDA",
          "SÃO JOSÉ", "ITAMARACÁ", "PORTO", "ESTRELA", "JANGADA", "BARRETO", "GUARARAPES"]

WEIGHED = [
    # (name, tax code, price per kilogram range in cents)
    ("BANANA PRATA", "I1", (399, 799)), ("TOMATE", "I1", (499, 999)),
    ("CEBOLA", "I1", (399, 899)), ("BATATA INGLESA", "I1", (399, 899)),
    ("MAÇÃ FUJI", "I1", (799, 1499)), ("LARANJA PÊRA", "I1", (299, 599)),
    ("MAMÃO FORMOSA", "I1", (399, 799)), ("ALFACE CRESPA", "I1", (999, 1999)),
    ("CENOURA", "I1", (399, 799)), ("PÃO FRANCÊS", "02", (1199, 1599)),
    ("QUEIJO COALHO", "02", (3499, 4999)), ("QUEIJO MUSSARELA", "02", (3999, 5499)),
    ("PRESUNTO FATIADO", "02", (2999, 4499)), ("CARNE MOÍDA", "I1", (2999, 4499)),
    ("PEITO DE FRANGO", "I1", (1599, 2499)), ("CHARQUE", "02", (3499, 4999)),
    ("LINGUIÇA CALABRESA", "02", (1999, 2999)), ("PEIXE PESCADA", "I1", (2499, 3999)),
]


def ean13(first12):
    """The 13-digit EAN code of 12 digits, with its check digit."""
    total = sum(int(d) * (3 if i % 2 else 1) for i, d in enumerate(first12))
    return first12 + str((10 - total % 10) % 10)


class Product:
    __slots__ = ("code", "name", "tax", "price", "unit", "weighed")

    def __init__(self, code, name, tax, price, unit, weighed):
        self.code, self.name, self.tax = code, name, tax
        self.price, self.unit, self.weighed = price, unit, weighed


def catalogue(rng):
    products = []
    used = set()
    for name, variants, sizes, tax, (low, high) in PACKAGED:
        for variant in variants:
            for size in sizes:
                for brand in rng.sample(BRANDS, 6):
                    text = f"{name} {variant} {brand} {size}"
                    if len(text) > 29:
                        text = f"{name} {variant} {size}"[:29]
                    if text in used:
                        continue
                    used.add(text)
                    code = ean13("789" + f"{len(products) + 1000:04d}" + f"{rng.randrange(10**5):05d}")
                    unit = "DZ" if "DÚZIA" in size else "UN"
                    products.append(Product(code, text, tax, rng.randint(low, high), unit, False))
    for index, (name, tax, (low, high)) in enumerate(WEIGHED):
        # In-store codes of weighed goods begin with 2.
        code = ean13("2" + f"{index + 1:04d}" + "0000000")
        products.append(Product(code, name, tax, rng.randint(low, high), "KG", True))
    # The delivery service, taxed by ISS.
    products.append(Product(ean13("900000000001"), "SERVIÇO DE ENTREGA", "03", 800, "UN", False))
    return products


# ---------------------------------------------------------------------------
# Commands

def q(text):
    """A script string: quotes and backslashes escaped (texts hold \\n as is)."""
    return '"' + text.replace('"', '\\"') + '"'


def money(cents, width):
    return f"{cents:0{width}d}"


class Writer:
    def __init__(self, out):
        self.out = out
        self.lines = []

    def line(self, text):
        self.lines.append(text)
        if len(self.lines) >= 4096:
            self.flush()

    def cmd(self, code, params=None):
        self.line(f"cmd {code}" if params is None else f"cmd {code} {q(params)}")

    def flush(self):
        self.out.write("\n".join(self.lines) + "\n")
        self.lines = []


class Day:
    """One working day: its commands and the time they take."""

    def __init__(self, w, rng, products, date, number):
        self.w, self.rng, self.products = w, rng, products
        self.date, self.number = date, number
        self.drawer = 0          # cash in the drawer, cents (estimate)
        self.sold = 0

    def advance(self, seconds):
        if seconds > 0:
            self.w.line(f"advance {seconds}")

    # A coupon; returns an estimate of the commands it took.
    def coupon(self):
        rng, w = self.rng, self.w
        count = min(40, 1 + int(rng.expovariate(1 / 6.0)))
        w.cmd(0)
        items = []   # [value in cents, icms, cancelled, adjusted]
        total = 0
        commands = 1
        for n in range(1, count + 1):
            p = rng.choice(self.products)
            if p.weighed:
                quantity = rng.randint(150, 2500)  # grams
            elif rng.random() < 0.15:
                quantity = rng.randint(2, 12) * 1000
            else:
                quantity = 1000
            value = p.price * quantity // 1000
            discount = 0
            if p.tax != "03" and value >= 200 and rng.random() < 0.04:
                discount = max(1, value // 20)
            surcharge = 0
            if p.tax == "03":
                surcharge = 150 if rng.random() < 0.5 else 0
            if p.weighed or p.unit != "UN" or surcharge or rng.random() < 0.5:
                # The long form: unit of measure and code of any length.
                w.cmd(63, p.tax + money(p.price * 10, 9) + money(quantity, 7) + money(discount, 10)
                      + money(surcharge, 10) + "0" * 22 + p.unit + p.code + "\\x00" + p.name + "\\x00")
            else:
                w.cmd(9, p.code + p.name.ljust(29) + p.tax + money(quantity, 7) + money(p.price, 8)
                      + money(discount, 8))
            commands += 1
            entry = [value - discount + surcharge, p.tax != "03", False, discount > 0 or surcharge > 0]
            items.append(entry)
            total += entry[0]
            r = rng.random()
            if r < 0.02:
                w.cmd(13)              # the item just registered, cancelled
                entry[2] = True
                total -= entry[0]
                commands += 1
            elif r < 0.03 and n > 1:
                # An earlier item, cancelled by its number.
                candidates = [i for i, e in enumerate(items[:-1]) if not e[2]]
                if candidates:
                    i = rng.choice(candidates)
                    w.cmd(31, f"{i + 1:04d}")
                    items[i][2] = True
                    total -= items[i][0]
                    commands += 1
        # A customer who gives up: the open coupon is cancelled.
        if rng.random() < 0.01:
            w.cmd(14)
            return commands + 1
        # A late adjustment of an item (ICMS items only).
        open_items = [i for i, e in enumerate(items) if not e[2] and e[1] and not e[3]]
        if open_items and rng.random() < 0.05:
            i = rng.choice(open_items)
            if rng.random() < 0.7:
                w.cmd(93, f"D{i + 1:03d}1000")            # 10 % off
                total -= items[i][0] // 10 + 1
            else:
                w.cmd(93, f"A{i + 1:03d}" + money(50, 8))  # R$ 0,50 more
                total += 50
            commands += 1
        live = [e for e in items if not e[2]]
        if not live:
            w.cmd(14)
            return commands + 1
        adjustment = "A0000"
        if any(e[1] for e in live) and total >= 1000:
            r = rng.random()
            if r < 0.04:
                adjustment = "D0500"              # 5 % off the coupon
                total -= total // 20 + 1
            elif r < 0.05:
                adjustment = "A0200"              # 2 % more
                total += total // 50 + 1
        w.cmd(32, adjustment)
        # Rounding of each value and adjustment stays within a cent apiece.
        total = max(total + len(items) + 3, 1)
        card = None
        r = rng.random()
        if r < 0.30 and total >= 500:
            card = ("02", "Cartao Credito  ") if rng.random() < 0.5 else ("03", "Cartao Debito   ")
            paid = total * 9 // 10
            if card[0] == "02" and paid >= 10000 and rng.random() < 0.3:
                w.cmd(90, card[0] + money(paid, 14) + "02")   # two instalments
            else:
                w.cmd(72, card[0] + money(paid, 14))
            commands += 1
            rest = total - paid
        elif r < 0.35 and total >= 2000:
            paid = total * 4 // 5
            w.cmd(72, "04" + money(paid, 14) + f"BANCO {rng.randint(1, 999):03d} CH {rng.randint(1, 999999):06d}")
            rest = total - paid
            commands += 1
        elif r < 0.42:
            paid = min(total // 2, 3000)
            w.cmd(72, "05" + money(paid, 14))    # meal voucher
            rest = total - paid
            commands += 1
        else:
            rest = total
        cash = (rest + 499) // 500 * 500 + (500 if rng.random() < 0.5 else 0)
        w.cmd(72, "01" + money(cash, 14))
        self.drawer += rest
        w.cmd(34, SHOP_MESSAGE)
        commands += 3
        if card:
            w.cmd(66, card[1])
            w.cmd(67, "REDE CARTOES - VIA CLIENTE\\n"
                      f"{'VISA CREDITO' if card[0] == '02' else 'MAESTRO DEBITO'}  ************{rng.randint(0, 9999):04d}\\n"
                      f"AUT.: {rng.randint(0, 999999):06d}   NSU: {rng.randint(0, 999999999):09d}\\n")
            w.cmd(21)
            commands += 3
        self.sold += 1
        return commands

    def receipt(self):
        """A non-fiscal receipt: store credit paid in cash."""
        rng, w = self.rng, self.w
        w.cmd(77, f"{rng.randint(100, 999)}.{rng.randint(100, 999)}.{rng.randint(100, 999)}-{rng.randint(10, 99)}"
                  .ljust(29) + rng.choice(["JOSÉ PEREIRA", "MARIA DAS GRAÇAS", "JOÃO BATISTA",
                                           "ANTÔNIA SOUZA", "SEBASTIÃO LIMA"]).ljust(30))
        amount = rng.randint(20, 300) * 100
        w.cmd(78, "01" + money(amount, 14))
        w.cmd(79, "A0000")
        w.cmd(72, "01" + money(amount, 14))
        w.cmd(34)
        self.drawer += amount
        return 5

    def run(self, intervention, monthly_reading):
        w, rng = self.w, self.rng
        w.line("")
        w.line(f"# ===== {self.date:%d/%m/%Y}, day {self.number} " + "=" * 40)
        w.line(f"clock {self.date:%d/%m/%Y} {OPENING:%H:%M:%S}")
        w.cmd(180)                          # release of the Z reduction block
        self.advance(60)
        float_cents = 20000
        w.cmd(25, "SU" + money(float_cents, 14))   # Suprimento
        self.drawer = float_cents
        coupons = rng.randint(500, 2000)
        # About the commands of each coupon, to share the day's time.
        open_seconds = CLOSING_SECONDS - (OPENING.hour * 3600 + OPENING.minute * 60) - 120
        busy_guess = coupons * 14
        gap = max(0, (open_seconds - busy_guess) // coupons)
        elapsed = 0
        stock_report_at = rng.randrange(coupons)
        for c in range(coupons):
            pause = rng.randint(0, 2 * gap) if gap else 0
            if elapsed + pause + 60 > open_seconds:
                pause = 0
            self.advance(pause)
            elapsed += pause + self.coupon()
            if rng.random() < 0.004:
                elapsed += self.receipt()
            if self.drawer > 150000:
                w.cmd(25, "SA" + money(100000, 14))   # Sangria of R$ 1000,00
                self.drawer -= 100000
                elapsed += 1
            if c == stock_report_at and rng.random() < 0.3:
                w.cmd(83, "03")
                w.cmd(67, f"CONTAGEM DE ESTOQUE - CORREDOR {rng.randint(1, 12)}\\n"
                          + "".join(f"{rng.choice(self.products).name[:29]:.<32} {rng.randint(0, 99):3d} UN\\n"
                                    for _ in range(4)))
                w.cmd(21)
                elapsed += 3
            if elapsed >= open_seconds:
                break
        # End of the day: the cash report, the X reading, the Z reduction.
        w.line(f"clock {self.date:%d/%m/%Y} 21:40:00")
        w.cmd(83, "02")
        w.cmd(67, f"FECHAMENTO DE CAIXA - {self.date:%d/%m/%Y}\\n"
                  f"CUPONS EMITIDOS: {self.sold}\\n"
                  "------------------------------------------------\\n"
                  f"ABERTURA (SUPRIMENTO)              R$ {float_cents // 100},00\\n")
        w.cmd(67, "VENDAS EM DINHEIRO                 CONFERIDO\\n"
                  "CARTÕES                            CONFERIDO\\n"
                  "\\nASSINATURA: ________________________________\\n")
        w.cmd(21)
        self.advance(60)
        w.cmd(6)                             # X reading
        self.advance(120)
        w.cmd(5)                             # Z reduction
        if monthly_reading:
            first = self.date.replace(day=1)
            self.advance(300)
            w.cmd(8, f"{first:%d%m%y}{self.date:%d%m%y}I")   # the month's fiscal memory reading
        if intervention:
            self.advance(600)
            w.line("# A technician's visit: the printer in technical intervention")
            w.cmd(181)
            w.cmd(3, "SUPERMERCADO BOA PRAÇA LTDA\\nAV. CONDE DA BOA VISTA, 1200 - BOA VISTA\\n"
                     f"RECIFE - PE - FONE (81) 3{rng.randint(100, 999)}-{rng.randint(1000, 9999)}\\n")
            w.cmd(182)


def working_days(count):
    day = FIRST_DAY
    while count > 0:
        if day.weekday() != 6:   # closed on Sundays
            yield day
            count -= 1
        day += datetime.timedelta(days=1)


def main():
    parser = argparse.ArgumentParser(description="A journal script of DAYS working days of a shop.")
    parser.add_argument("days", type=int, metavar="DAYS")
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    if args.days < 1:
        parser.error("DAYS must be at least 1")
    rng = random.Random(args.seed)
    products = catalogue(rng)
    cells = (args.days * CELLS_PER_DAY + CELLS_SPARE + 31) // 32 * 32
    w = Writer(sys.stdout)
    w.line(f"# {args.days} working days of SUPERMERCADO BOA PRAÇA (shop_days.py, seed {args.seed}).")
    w.line(f"# Catalogue of {len(products)} products.")
    w.line('printer serial="BV050100000000012345" brand="ECFBRASIL" model="FS-2100 TH" '
           'type="ECF-IF" firmware="010303"')
    w.line(f"clock {FIRST_DAY:%d/%m/%Y} 07:00:00")
    w.line(f'cartridge serial="MFD050100000077001" cells={cells}')
    # Installation in technical intervention, then the shop's programming.
    w.cmd(181)
    w.cmd(4, "07.123.456/0001-89  018.245.678-90      1234567-8           PERNAMBUCOCPE1277811219")
    w.cmd(3, "SUPERMERCADO BOA PRAÇA LTDA\\nAV. CONDE DA BOA VISTA, 1200 - BOA VISTA\\n"
             "RECIFE - PE - FONE (81) 3222-0000\\n")
    w.cmd(17, "0010001")
    w.cmd(182)
    w.cmd(7, "18000")
    w.cmd(7, "07000")
    w.cmd(7, "05001")
    w.cmd(73, "Cartao Credito  1Cartao Debito   1Cheque          0Ticket Refeicao 0")
    w.cmd(40, "01RECEB. CREDIARIO   ")
    w.cmd(82, "02FECHAMENTO CAIXA ")
    w.cmd(82, "03CONTAGEM ESTOQUE ")
    days = list(working_days(args.days))
    for number, date in enumerate(days, 1):
        following = days[number] if number < len(days) else date + datetime.timedelta(days=1)
        Day(w, rng, products, date, number).run(
            intervention=number % 97 == 0,
            monthly_reading=following.month != date.month)
    w.flush()


if __name__ == "__main__":
    main()
