-- Seed of the language list "lang.db", compiled into the program as ":/qrc/lang.db".
-- file1 / file2 only say, by being non-empty, that a standard / higher-accuracy model exists.
CREATE TABLE lang (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  eng varchar,
  native varchar,
  file1 varchar,
  file2 varchar,
  desc1 varchar,
  desc2 varchar,
  dt INTEGER,
  fn varchar,
  local1 varchar,
  local2 varchar,
  invalid1 integer default 0,
  invalid2 integer default 0
);

INSERT INTO lang (id, fn, eng, native, file1, file2) VALUES
  (1, 'en', 'English', 'English', 'en-s', 'en-h'),
  (2, 'cn', 'Chinese', '中文', 'cn-s', 'cn-h'),
  (3, 'ru', 'Russian', 'Русский язык', 'ru-s', 'ru-h'),
  (4, 'fr', 'French', 'français', 'fr-s', 'fr-h'),
  (5, 'de', 'German', 'Deutsch', 'de-s', 'de-h'),
  (6, 'es', 'Spanish', 'español/castellano', 'es-s', 'es-h'),
  (7, 'pt', 'Portuguese', 'português', 'pt-s', 'pt-h'),
  (8, 'gr', 'Greek', 'ελληνικά (ellēniká)', '', 'gr-h'),
  (9, 'tr', 'Turkish', 'Türkçe', 'tr-s', ''),
  (10, 'vn', 'Vietnamese', 'tiếng việt (㗂越)', 'vn-s', ''),
  (11, 'it', 'Italian', 'italiano', 'it-s', 'it-h'),
  (12, 'nl', 'Dutch', 'Nederlands', 'nl-s', 'nl-h'),
  (13, 'ca', 'Catalan', 'català', 'ca-s', ''),
  (14, 'ar', 'Arabic', '(al arabiya) العربية', 'ar-s', 'ar-h'),
  (15, 'fa', 'Farsi', '(fārsī) فارسى', 'fa-s', 'fa-h'),
  (16, 'ph', 'Filipino', 'Filipino; Pilipino', '', 'ph-h'),
  (17, 'uk', 'Ukrainian', 'Українська (Ukrajins’ka)', 'uk-s', 'uk-h'),
  (18, 'kz', 'Kazakh', 'Қазақ тілі / Qazaq tili / قازاق ٴتىلى', 'kz-s', 'kz-h'),
  (19, 'sv', 'Swedish', 'Svenska', 'sv-s', ''),
  (20, 'ja', 'Japanese', '日本語', 'ja-s', 'ja-h'),
  (21, 'eo', 'Esperanto', 'Esperanto', 'eo-s', ''),
  (22, 'hi', 'Hindi', 'हिन्दी (hindī)', 'hi-s', 'hi-h'),
  (23, 'cs', 'Czech', 'čeština/český jazyk', 'cs-s', ''),
  (24, 'pl', 'Polish', 'polski/język polski/polszczyzna', 'pl-s', '');
