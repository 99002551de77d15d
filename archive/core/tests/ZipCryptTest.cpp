int dummy_ZipCryptTest;
