#!/usr/bin/perl
# Checks the unity units of configured build trees: no source file of a unit
# may refer to a file-local entity (one in an anonymous namespace, or static
# at namespace scope) of another source file of the same unit. The unit puts
# the files' anonymous namespaces together, so a name that compiled alone
# means the file's own or a shared function can come to mean a neighbour's,
# with no error. Each unit is parsed by clang-query in a slot of the pool
# (scripts/jobslot.pl) that no other job waits for; only the configured
# trees are needed, not built ones.
#   unity-units.pl BUILD_DIR...
# Two ways a file reaches the files after it in its unit without naming an
# entity are refused as well: a using-directive at namespace scope, and a
# macro the file defines and leaves defined.
# Fails, naming both files and the entity, when a reference is found, when a
# unit cannot be parsed, or when a planted two-file unit is not caught.
use strict;
use warnings;
use Cwd qw(abs_path);
use File::Basename qw(dirname);
use File::Copy qw(copy);
use File::Temp qw(tempdir);
use JSON::PP;
use Text::ParseWords qw(shellwords);
use Time::HiRes qw(time);

my $root = abs_path(dirname(abs_path($0)) . '/..');
my @dirs = @ARGV or die "usage: unity-units.pl BUILD_DIR...\n";
my $began = time;

unless ($ENV{VESK_JOB_SLOTS}) {
  $ENV{VESK_JOB_SLOTS} = "$root/build/slots";
  my $jobs = $ENV{JOBS} || `nproc` + 0 || 1;
  system('perl', "$root/scripts/jobslot.pl", '--make', $ENV{VESK_JOB_SLOTS}, $jobs) == 0 or exit 1;
}

# What is file-local: declared in a .cpp at namespace scope, in an anonymous
# namespace (or in a class or enum there, to three levels) or static; and a
# using-declaration there, which is the file's own as well. A reference
# counts where it is written in a source file, or in a project header outside
# a template instantiation (an instantiation's references follow its
# arguments, which a reference in the source file already shows).
my @within = ('namespaceDecl(isAnonymous())');
push @within, "decl(unless(functionDecl()), hasDeclContext($within[-1]))" for 1 .. 3;
my $anonymous = 'anyOf(' . join(', ', map { "hasDeclContext($_)" } @within) . ')';
my $query = <<'EOF' =~ s/ANONYMOUS/$anonymous/r;
set traversal AsIs
set output diag
set bind-root false
let scope anyOf(namespaceDecl(), translationUnitDecl(), linkageSpecDecl())
let local namedDecl(isExpansionInFileMatching("[.]cpp$"), anyOf(ANONYMOUS, functionDecl(isStaticStorageClass(), hasDeclContext(scope)), varDecl(isStaticStorageClass(), hasDeclContext(scope)))).bind("d")
let via namedDecl(isExpansionInFileMatching("[.]cpp$"), hasDeclContext(scope)).bind("u")
let site anyOf(isExpansionInFileMatching("[.]cpp$"), allOf(unless(isExpansionInSystemHeader()), unless(hasAncestor(decl(anyOf(functionDecl(isTemplateInstantiation()), cxxRecordDecl(isTemplateInstantiation()), varDecl(isTemplateInstantiation())))))))
match declRefExpr(anyOf(to(local), throughUsingDecl(via)), site).bind("r")
match typeLoc(loc(qualType(hasDeclaration(local))), site).bind("r")
match usingDecl(hasAnyUsingShadowDecl(hasTargetDecl(local)), site).bind("r")
match usingDirectiveDecl(isExpansionInFileMatching("[.]cpp$"), hasDeclContext(scope)).bind("w")
EOF
my $matchers = () = $query =~ /^match /mg;
my $tmp = tempdir('unity-units.XXXXXX', TMPDIR => 1, CLEANUP => 1);
write_file("$tmp/query", $query);

sub write_file {
  my ($path, $text) = @_;
  open(my $fh, '>', $path) or die "unity-units: $path: $!\n";
  print $fh $text;
  close $fh or die "unity-units: $path: $!\n";
}

# A compiler's own C++ library folders, as it lists them.
my %cxx_dirs;
sub cxx_dirs {
  my $compiler = shift;
  $cxx_dirs{$compiler} //= [grep { m{/include/c\+\+} } map { /^ (\S+)$/ ? $1 : () }
                            `$compiler -v -E -x c++ /dev/null 2>&1 >/dev/null`];
  return @{$cxx_dirs{$compiler}};
}

# Each tree's units, with the compile commands clang-query is to take: the
# build's own, for clang (a cross compiler's target made explicit, warnings
# off, the precompiled header read as the header it was made from).
my @units;  # [name, unit file, db folder]
my $n = 0;
for my $dir (@dirs) {
  my $tree = abs_path($dir) // die "unity-units: no build tree $dir\n";
  open(my $fh, '<', "$tree/compile_commands.json") or die "unity-units: $tree/compile_commands.json: $!\n";
  my $db = decode_json(do { local $/; <$fh> });
  close $fh;
  my $out = "$tmp/db" . $n++;
  mkdir $out or die "unity-units: $out: $!\n";
  my @entries;
  for my $e (@$db) {
    next unless $e->{file} =~ m{/CMakeFiles/([^/]+)\.dir/Unity/unity_(\d+)_cxx\.cxx$};
    my $name = (split m{/}, $tree)[-1] . ": $1 unit $2";
    my @args = $e->{arguments} ? @{$e->{arguments}} : shellwords($e->{command});
    my $compiler = shift @args;
    my @clang = ('clang++');
    if ($compiler =~ m{([A-Za-z0-9_]+-w64-mingw32)}) {
      # clang finds the cross compiler's C headers, not its C++ library.
      push @clang, "--target=$1", map { ('-isystem', $_) } cxx_dirs($compiler);
    }
    while (@args) {
      my $a = shift @args;
      if ($a eq '-o') { shift @args; next }
      next if $a =~ /^-W/;
      if ($a eq '-include' && @args && $args[0] =~ /cmake_pch\.hxx$/) {
        # clang would take the .gch beside it for its own precompiled header.
        my $copy = "$out/pch" . scalar(@entries) . '.hxx';
        copy(shift @args, $copy) or die "unity-units: $copy: $!\n";
        push @clang, '-include', $copy;
        next;
      }
      push @clang, $a;
    }
    push @clang, '-w';
    push @entries, {directory => $e->{directory}, file => $e->{file}, arguments => \@clang};
    push @units, [$name, $e->{file}, $out];
  }
  die "unity-units: $tree has no unity units\n" unless @entries;
  write_file("$out/compile_commands.json", encode_json(\@entries));
}

# A planted unit, which must give just these findings: a function, a type, an
# enumerator and a using-declaration of another file, in every way of
# reaching them the check covers.
my @planted = ('a.cpp macro A_SSE2 left defined for the files after it',
               'a.cpp namespace q carried into the files after it by a using-directive',
               'b.cpp Helper file-local to a.cpp', 'b.cpp Local file-local to a.cpp',
               'b.cpp Z through the using-declaration of a.cpp', 'b.cpp kTwo file-local to a.cpp');
{
  my $dir = "$tmp/planted";
  mkdir $dir or die "unity-units: $dir: $!\n";
  write_file("$dir/a.cpp", "#define A_SSE2 1\n#define A_LOCAL 1\n#undef A_LOCAL\nnamespace p {\nnamespace {\n"
             . "struct Local {};\nenum E { kOne, kTwo };\n"
             . "int Helper(long double) { return 1; }\n}\nnamespace q { int Z(double) { return 0; } }\n"
             . "using q::Z;\nusing namespace q;\nint Own() { using namespace q; return Z(2.0); }\n}\n");
  write_file("$dir/b.cpp", "namespace p {\nnamespace r { int Helper(double) { return 2; } }\nusing r::Helper;\n"
             . "namespace {\nint Calls() { return Helper(1.0) + Z(1.0) + kTwo; }\nLocal Made;\n}\n"
             . "namespace s { using p::Local; }\n}\n");
  write_file("$dir/unit.cxx", "#include \"$dir/a.cpp\"\n#include \"$dir/b.cpp\"\n");
  write_file("$dir/compile_commands.json",
             encode_json([{directory => $dir, file => "$dir/unit.cxx",
                           arguments => ['clang++', '-std=c++20', '-w', '-c', "$dir/unit.cxx"]}]));
  push @units, ['planted unit', "$dir/unit.cxx", $dir];
}

# One clang-query a unit, each in a slot that no other job waits for.
my %running;
for my $i (0 .. $#units) {
  my (undef, $unit, $db) = @{$units[$i]};
  my $pid = fork() // die "unity-units: fork: $!\n";
  if (!$pid) {
    open(STDOUT, '>', "$tmp/out$i") or die;
    open(STDERR, '>&', \*STDOUT) or die;
    exec('perl', "$root/scripts/jobslot.pl", '--idle', 'clang-query-14', '-p', $db, '-f', "$tmp/query", $unit);
    die "unity-units: clang-query: $!\n";
  }
  $running{$pid} = $i;
}
my @status;
while (%running) {
  my $pid = wait;
  last if $pid < 0;
  $status[delete $running{$pid}] = $?;
}

my $carried = 'carried into the files after it by a using-directive';
my $left = 'left defined for the files after it';
my %lines;
sub source_line {
  my ($file, $line) = @_;
  unless ($lines{$file}) {
    open(my $fh, '<', $file) or return '';
    $lines{$file} = [<$fh>];
  }
  return $lines{$file}[$line - 1] // '';
}
# The entity a reference names: of the parts of the name written at the
# reference (A::B::c; in a macro, where the macro spells it), the first that
# the entity's declaration spells.
sub entity {
  my ($rf, $rl, $rc, $df, $dl, $dc) = @_;
  my $s = substr(source_line($rf, $rl), $rc - 1);
  return "operator$1" if $s =~ m{^([-+*/%^&|~!=<>,]+|\(\)|\[\])};
  $s =~ s/^(?:(?:const|volatile|struct|class|enum|union|typename|using)\s+)*//;
  my @parts = $s =~ /^(?:::)?((?:\w+\s*::\s*)*(?:operator\s*[^\s(]+|~?\w+))/ ? split(/\s*::\s*/, $1) : ();
  return '?' unless @parts;
  my $decl = substr(source_line($df, $dl), $dc - 1);
  my ($best, $at);
  for my $p (@parts) {
    next unless $decl =~ /(?<!\w)\Q$p\E(?!\w)/;
    ($best, $at) = ($p, $-[0]) if !defined $at || $-[0] < $at;
  }
  return $best // $parts[-1];
}
sub rel { my $p = shift; $p =~ s{^\Q$root\E/}{}; return $p }

# A unit's references to another file's file-local entities, as
# [file, entity, "file-local to FILE" or "through the using-declaration of
# FILE", line of the entity, lines of the references]; undef with the errors
# when the unit could not be parsed.
sub findings {
  my ($i) = @_;
  open(my $fh, '<', "$tmp/out$i") or die "unity-units: $tmp/out$i: $!\n";
  my $text = do { local $/; <$fh> };
  close $fh;
  my $counts = () = $text =~ /^\d+ match(?:es)?\.$/mg;
  if ($status[$i] != 0 || $text =~ /^\S+: (?:fatal )?error: /m || $counts != $matchers) {
    my @errors = grep { /: (?:fatal )?error: / } split /\n/, $text;
    @errors = split /\n/, $text unless @errors;
    return (undef, "clang-query ended with status " . ($status[$i] >> 8), grep { defined } @errors[0 .. 9]);
  }
  my %refs;
  for my $m (split /^Match #\d+:$/m, $text) {
    my (%at, %spelt, $last);
    while ($m =~ /^(\S+?):(\d+):(\d+): note: (?:"(\w+)" binds here|expanded from macro )/mg) {
      if (defined $4) { $last = $4; $at{$4} = $spelt{$4} = [$1, $2, $3] } elsif ($last) { $spelt{$last} = [$1, $2, $3] }
    }
    if ($at{w}) {
      my ($wf, $wl, $wc) = @{$at{w}};
      my ($ns) = substr(source_line($wf, $wl), $wc - 1) =~ /^using\s+namespace\s+([\w:]+)/;
      $refs{join("\t", $wf, 'namespace ' . ($ns // '?'), $carried, $wl)}{$wl} = 1;
      next;
    }
    my $to = $at{d} ? 'file-local to' : 'through the using-declaration of';
    my $d = $at{d} // $at{u};
    next unless $at{r} && $d && $at{r}[0] ne $d->[0];
    my ($rf, $rl) = @{$at{r}};
    my ($df, $dl, $dc) = @$d;
    my $key = join("\t", $rf, entity(@{$spelt{r}}, $df, $dl, $dc), "$to $df", $dl);
    $refs{$key}{$rl} = 1;
  }
  $refs{$_} = {$_ =~ /(\d+)$/ => 1} for leaked_macros($units[$i][1]);
  return map { [split(/\t/), [sort { $a <=> $b } keys %{$refs{$_}}]] } sort keys %refs;
}

# The macros a source file of the unit defines and leaves defined, each as
# "file\tmacro NAME\t$left\tline".
sub leaked_macros {
  my ($unit) = @_;
  open(my $fh, '<', $unit) or die "unity-units: $unit: $!\n";
  my @files = map { /^#include "(.+\.cpp)"$/ ? $1 : () } <$fh>;
  close $fh;
  my @leaks;
  for my $file (@files) {
    open(my $src, '<', $file) or die "unity-units: $file: $!\n";
    my (%defined, @order);
    while (<$src>) {
      next unless /^\s*#\s*(define|undef)\s+(\w+)/;
      push @order, $2 unless exists $defined{$2};
      $defined{$2} = $1 eq 'define' ? $. : 0;
    }
    close $src;
    push @leaks, map { join("\t", $file, "macro $_", $left, $defined{$_}) } grep { $defined{$_} } @order;
  }
  return @leaks;
}

my $failed = 0;
my $found = 0;
for my $i (0 .. $#units) {
  my $name = $units[$i][0];
  my @found = findings($i);
  if (@found && !defined $found[0]) {
    my (undef, $why, @errors) = @found;
    print "$name: could not be checked ($why)\n";
    print "  $_\n" for @errors;
    $failed = 1;
  } elsif ($name eq 'planted unit') {
    my $got = join(', ', map { "$_->[0] $_->[1] $_->[2]" =~ s{\S*/}{}gr } @found);
    if ($got ne join(', ', @planted)) {
      print "the check does not find what it should in a planted unit: found ", ($got || 'nothing'),
        "\n  instead of ", join(', ', @planted), "\n";
      $failed = 1;
    }
  } else {
    for (@found) {
      my ($rf, $entity, $where, $dl, $at) = @$_;
      if ($where eq $carried || $where eq $left) {
        print "$name: ", rel($rf), " (line $dl): $entity $where\n";
      } else {
        print "$name: ", rel($rf), " (line", (@$at > 1 ? 's' : ''), " ", join(', ', @$at), ") refers to $entity, ",
          $where =~ s{ (\S+)$}{" " . rel($1) . ":$dl"}er, "\n";
      }
      $found++;
    }
  }
}
my ($user, $system, $cuser, $csystem) = times;
printf "unity units: %d units of %s checked in %.0f s (%.0f s of CPU): %s\n", scalar(@units) - 1,
  join(', ', map { rel(abs_path($_)) } @dirs), time - $began, $cuser + $csystem,
  $failed ? 'not all could be checked'
  : $found ? "$found finding" . ($found > 1 ? 's' : '')
           : "no file refers to another's file-local entity or leaves the next ones a name";
exit($failed || $found ? 1 : 0);
