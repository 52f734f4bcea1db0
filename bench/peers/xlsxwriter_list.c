/* Peer of bench_xlsx: writes the same list (rows x 33 columns, the same texts
 * and numbers) with libxlsxwriter, with shared strings or in its constant-memory
 * mode. Usage: xlsxwriter_list ROWS OUT.xlsx [constant] */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <xlsxwriter.h>

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s ROWS OUT.xlsx [constant]\n", argv[0]);
    return 2;
  }
  const int rows = atoi(argv[1]);
  lxw_workbook_options options = {0};
  options.constant_memory = argc > 3 && strcmp(argv[3], "constant") == 0 ? LXW_TRUE : LXW_FALSE;
  lxw_workbook* book = workbook_new_opt(argv[2], &options);
  if (book == NULL) return 1;
  lxw_worksheet* sheet = workbook_add_worksheet(book, NULL);
  char buf[160];
  for (int r = 1; r <= rows; ++r) {
    snprintf(buf, sizeof buf, "/home/user/Music/Artist %d/Album %d/%02d - Track title %d.mp3", r % 997, r % 5003,
             r % 20 + 1, r);
    worksheet_write_string(sheet, (lxw_row_t)(r - 1), 0, buf, NULL);
    for (int c = 2; c <= 33; ++c) {
      if (c % 8 == 0) {
        worksheet_write_number(sheet, (lxw_row_t)(r - 1), (lxw_col_t)(c - 1), r * 31.0 + c, NULL);
      } else {
        snprintf(buf, sizeof buf, "Field %d of row %d", c, r);
        worksheet_write_string(sheet, (lxw_row_t)(r - 1), (lxw_col_t)(c - 1), buf, NULL);
      }
    }
  }
  return workbook_close(book) == LXW_NO_ERROR ? 0 : 1;
}
