#!/usr/bin/python3
# The worksheet functions of the installed extension in cells of a live Calc
# document: scalars, texts, errors and arrays, as the function wizard lists them.
# Usage: functions_in_calc.py TAGWELL_OXT   (exit 77: no office to test with)
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from office import check, failures, finish, new_calc_document, office_with_extension  # noqa: E402

def shown(cell):
    """What the cell shows: its error number, its text, or its number."""
    error = cell.getError()
    if error:
        return "Err:%d" % error
    # com.sun.star.sheet.FormulaResult: 2 is a text result.
    if cell.getType().value == "TEXT" or (cell.getType().value == "FORMULA" and cell.FormulaResultType2 == 2):
        return cell.getString()
    return cell.getValue()


def main():
    with tempfile.TemporaryDirectory(prefix="tagwell-calc-") as work:
        with office_with_extension(sys.argv[1], work) as context:
            run(context)
    finish("worksheet functions in Calc: all checks passed")


def run(context):
    doc = new_calc_document(context)
    sheet = doc.Sheets.getByIndex(0)
    cell = sheet.getCellByPosition

    # Scalars: (formula, what the cell shows). Calc's error numbers: 503 is
    # #NUM!, 32767 #N/A, 519 #VALUE!.
    cases = [
        ("=TAGWELL_V1GENRE(17)", "Rock"),
        ("=TAGWELL_V1GENRE(0)", "Blues"),
        ('=TAGWELL_V1GENRE("  Rock  ")', 17.0),
        ('=TAGWELL_V1GENRE("rock")', 17.0),
        ("=TAGWELL_V1GENRE(17.5)", "Techno"),
        ("=TAGWELL_V1GENRE(16.5)", "Reggae"),
        ("=TAGWELL_V1GENRE(200)", ""),
        ("=TAGWELL_V1GENRE(256)", "Err:503"),
        ('=TAGWELL_V1GENRE("Rocks")', "Err:32767"),
        ('=TAGWELL_V1GENRE("18")', "Techno"),
        ('=TAGWELL_ISSTRINGANSI("abc")', 1.0),
        ('=TAGWELL_ISSTRINGANSI("é")', 0.0),
        ('=TAGWELL_ISSTRINGANSI("  ")', 1.0),
        ("=TAGWELL_ISSTRINGANSI(5)", 1.0),
        ("=TAGWELL_ISSTRINGANSI(1/0)", "Err:532"),
    ]
    for row, (formula, _) in enumerate(cases):
        cell(0, row).setFormula(formula)
    doc.calculateAll()
    for row, (formula, want) in enumerate(cases):
        check(formula, shown(cell(0, row)), want)

    # A range argument gives an array of results, element by element.
    base = len(cases) + 1
    for i, value in enumerate([17, "Blues", 300]):
        target = cell(2, base + i)
        target.setValue(value) if isinstance(value, int) else target.setString(value)
    area = sheet.getCellRangeByPosition(3, base, 3, base + 2)
    area.setArrayFormula("TAGWELL_V1GENRE(C%d:C%d)" % (base + 1, base + 3))
    doc.calculateAll()
    check("array element 1", shown(cell(3, base)), "Rock")
    check("array element 2", shown(cell(3, base + 1)), 0.0)
    check("array element 3", shown(cell(3, base + 2)), "Err:503")

    # The function wizard's entry: name, description and argument.
    descriptions = context.ServiceManager.createInstanceWithContext(
        "com.sun.star.sheet.FunctionDescriptions", context)
    entry = None
    for i in range(descriptions.getCount()):
        props = {p.Name: p.Value for p in descriptions.getByIndex(i)}
        if props.get("Name") == "TAGWELL_V1GENRE":
            entry = props
    if entry is None:
        failures.append("TAGWELL_V1GENRE is not in the function list")
    else:
        check("wizard description", entry["Description"].startswith("Designed to be called"), True)
        check("wizard argument", [a.Name for a in entry["Arguments"]], ["v1Genre"])
    doc.close(True)


if __name__ == "__main__":
    main()
