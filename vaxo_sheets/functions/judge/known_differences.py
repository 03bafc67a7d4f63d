"""Cases where LibreOffice 7.4 is known to depart from the functions'
definitions. For these the judge compares Pendra with the value the
definition gives (written here) and shows LibreOffice's value beside it.

Keyed by the case formula: (value by definition, reason).
"""

DOMAIN = ("LibreOffice reports an argument outside the function's domain as #VALUE!; "
          "the definition gives #NUM! (or #DIV/0! for a division by zero)")
LOGICALS = ("LibreOffice treats logicals as numbers (TRUE counted in ranges, joined as 1); "
            "by definition range logicals are skipped and TRUE joins as TRUE")
TEXT_ARGS = "texts typed as direct arguments read as numbers by definition; LibreOffice refuses them"
GENERAL = ("the General rendering has 15 significant digits, plain notation up to exponent 19 and "
           "two exponent digits; LibreOffice's own number-to-text differs")
CRITERIA = "a number criterion also matches a text that reads as that number; LibreOffice matches numbers only"
CODEPAGE = ("CHAR and CODE use Windows-1252; headless LibreOffice uses the process's locale encoding "
            "(not Windows-1252 here) and accepts code 0")
DATE_RANGE = "serial dates run from 1900-01-01 to 9999-12-31 here; LibreOffice also counts days outside that span"
SHEET_SEP = "LibreOffice's ADDRESS joins the sheet with its own '.' separator; formulas use '!'"
WILDCARDS = "exact matching uses wildcards by definition; LibreOffice does not apply them to inline arrays"

KNOWN = {
    '"$-5"+0': ("#VALUE!", "a sign after the currency sign is not a number by definition; LibreOffice reads -5"),
    'TRUE>"zzz"': (True, "every logical is greater than every text by definition; LibreOffice orders logicals as numbers"),
    '""&1E+20': ("1E+20", GENERAL),
    '""&123456789012345678': ("123456789012346000", GENERAL),
    '""&1E+19': ("10000000000000000000", GENERAL),
    '""&TRUE': ("TRUE", LOGICALS),
    '(0.1+0.2-0.3)*1': (5.551115123125783e-17,
                        "only an outermost addition or subtraction is rounded to 0; LibreOffice rounds every subtraction"),
    '0^0': ("#NUM!", "0^0 is #NUM! by definition; LibreOffice gives 1"),
    'POWER(0,0)': ("#NUM!", "0^0 is #NUM! by definition; LibreOffice gives 1"),
    '0^-1': ("#DIV/0!", "0 to a negative power is #DIV/0! by definition; LibreOffice gives #NUM!"),
    'SQRT(-1)': ("#NUM!", DOMAIN),
    'LN(0)': ("#NUM!", DOMAIN),
    'LOG(8,1)': ("#DIV/0!", DOMAIN),
    'LOG(-1)': ("#NUM!", DOMAIN),
    'QUOTIENT(7,0)': ("#DIV/0!", DOMAIN),
    'CEILING(2.5,-1)': ("#NUM!", DOMAIN),
    'FLOOR(3,0)': ("#DIV/0!", DOMAIN),
    'ATAN2(0,0)': ("#DIV/0!", "ATAN2 of the origin is #DIV/0! by definition; LibreOffice gives 0"),
    'MROUND(10,-3)': ("#NUM!", "MROUND with signs that differ is #NUM! by definition; LibreOffice rounds anyway"),
    'FACT(-1)': ("#NUM!", DOMAIN),
    'COMBIN(2,3)': ("#NUM!", DOMAIN),
    'PERMUT(2,3)': ("#NUM!", DOMAIN),
    'GCD(-2,4)': ("#NUM!", DOMAIN),
    'RANDBETWEEN(5,1)': ("#NUM!", DOMAIN),
    'SUM(1,"2",TRUE)': (4, TEXT_ARGS),
    'PRODUCT(2,"3")': (6, TEXT_ARGS),
    'MAX(-1,"-3")': (-1, TEXT_ARGS),
    'SUM(Data!B1:B6)': (6, LOGICALS),
    'AVERAGE(Data!B1:B6)': (3, LOGICALS),
    'COUNT(Data!B1:B6)': (2, LOGICALS),
    'COUNTIF(Data!B1:B6,TRUE)': (1, LOGICALS),
    'COUNTA(1,)': (1, "a missing argument is an empty value, which COUNTA does not count; LibreOffice counts it"),
    'TYPE(TRUE)': (4, LOGICALS),
    'CONCATENATE("a",1.5,TRUE)': ("a1.5TRUE", LOGICALS),
    'SUMIF(Data!C1:C5,5,Data!G1:G5)': (70, CRITERIA),
    'COUNTIF(Data!C1:C5,5)': (2, CRITERIA),
    'MODE(1,2,3)': ("#N/A", "no repeated value is #N/A by definition; LibreOffice gives #VALUE!"),
    'LARGE(Data!A1:A8,9)': ("#NUM!", DOMAIN),
    'SMALL(Data!A1:A8,0)': ("#NUM!", DOMAIN),
    'PERCENTILE(Data!A1:A8,1.1)': ("#NUM!", DOMAIN),
    'QUARTILE(Data!A1:A8,5)': ("#NUM!", DOMAIN),
    'RANK(3,Data!A1:A8)': ("#N/A", "a number absent from the list has no rank (#N/A) by definition; LibreOffice ranks it anyway"),
    'GEOMEAN(0,8)': ("#NUM!", "GEOMEAN needs positive numbers by definition; LibreOffice gives 0"),
    'IPMT(0.1,4,3,8000)': ("#NUM!", DOMAIN),
    'RATE(48,-200,8000)': (0.00770147248820204,
                           "the exact root is 0.0077014724882020438; LibreOffice's iteration stops 4e-12 away from it"),
    'RATE(10,-100,1000,0,1)': (0, "the exact root is 0; LibreOffice's iteration stops at 4e-11"),
    'RATE(10,100,1000)': ("#NUM!", "no rate exists: #NUM! by definition; LibreOffice gives #N/A"),
    'IRR({100,200})': ("#NUM!", "flows without a sign change are #NUM! by definition; LibreOffice gives #N/A"),
    'EFFECT(0.05,0.5)': ("#NUM!", DOMAIN),
    'NOMINAL(-1,4)': ("#NUM!", DOMAIN),
    'FIND("","abc",2)': (2, "an empty search text is found at the start position by definition; LibreOffice gives #VALUE!"),
    'CHAR(128)': ("€", CODEPAGE),
    'CHAR(0)': ("#VALUE!", CODEPAGE),
    'CHAR(233)': ("é", CODEPAGE),
    'CODE("€")': (128, CODEPAGE),
    'CODE("")': ("#VALUE!", "CODE of an empty text is #VALUE! by definition; LibreOffice gives 0"),
    'UNICHAR(0)': ("#VALUE!", "UNICHAR(0) is #VALUE! by definition; LibreOffice gives the NUL character"),
    'DOLLAR(-1234.567,1)': ("($1,234.6)",
                            "DOLLAR shows negative amounts in parentheses; LibreOffice follows its locale's -$ pattern"),
    'DATE(10000,1,1)': ("#NUM!", DATE_RANGE),
    'YEAR(-1)': ("#NUM!", DATE_RANGE),
    'WEEKDAY(-1)': ("#NUM!", DATE_RANGE),
    'TIME(0,-1,0)': ("#NUM!", DOMAIN),
    'WEEKDAY(1,4)': ("#NUM!", DOMAIN),
    'WEEKNUM(45356,3)': ("#NUM!", DOMAIN),
    'DATEDIF(45356,44957,"d")': ("#NUM!", DOMAIN),
    'DATEDIF(44957,45356,"w")': ("#NUM!", DOMAIN),
    'YEARFRAC(45292,45356,5)': ("#NUM!", DOMAIN),
    'VLOOKUP(2,Data!D1:E4,3,FALSE)': ("#REF!", "a column beyond the table is #REF! by definition; LibreOffice gives #VALUE!"),
    'INDEX(Data!D1:E4,5,1)': ("#REF!", "a row beyond the range is #REF! by definition; LibreOffice gives #VALUE!"),
    'OFFSET(Data!D1,-1,0)': ("#REF!", "an area off the sheet is #REF! by definition; LibreOffice gives #VALUE!"),
    'MATCH(1,Data!D1:E4,0)': ("#N/A", "MATCH over a two-dimensional range is #N/A by definition; LibreOffice gives #VALUE!"),
    'MATCH("B?",{"ax";"by"},0)': (2, WILDCARDS),
    'WEEKNUM(45657)': (53, "2024-12-31 lies in the 53rd Sunday-started week counted from the week of 1 January; "
                           "LibreOffice numbers it 1"),
    'RATE(360,-1073.64,200000)': (0.0041666445363455415,
                                  "the exact root is 0.00416664453634554154; LibreOffice's iteration stops 3e-12 away"),
    'MEDIAN(Data!B1:B6)': (3, LOGICALS),
    'TEXTJOIN("-",FALSE,Data!B3:B5)': ("TRUE--5", LOGICALS),
    'COLUMNS(5)': (1, "a single value is a 1x1 array by definition; LibreOffice refuses it"),
    'ADDRESS(2,3,1,TRUE,"My Sheet")': ("'My Sheet'!$C$2", SHEET_SEP),
    'ADDRESS(2,3,1,TRUE,"Data")': ("Data!$C$2", SHEET_SEP),
}
